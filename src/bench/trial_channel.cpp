#include "bench/trial_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "bench/part_table.h"

namespace kombalt {

Result<TrialChannel> connectTrials(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path)
    return failure("not a socket path of 1 to " + std::to_string(sizeof address.sun_path - 1) +
                   " bytes");
  memcpy(address.sun_path, path.data(), path.size());
  TrialChannel c;
  c.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c.fd < 0) return failure(strerror(errno));
  if (connect(c.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int why = errno;
    close(c.fd);
    return failure(strerror(why));
  }
  return c;
}

void closeTrials(TrialChannel& c) {
  if (c.fd >= 0) close(c.fd);
  c.fd = -1;
  c.ended = true;
}

void sendTrial(TrialChannel& c, const std::string& line) {
  if (c.ended) return;
  const std::string text = line + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = send(c.fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return closeTrials(c);
    done += size_t(n);
  }
}

std::string receiveTrial(TrialChannel& c) {
  for (;;) {
    const size_t end = c.received.find('\n');
    if (end != std::string::npos) {
      std::string line = c.received.substr(0, end);
      c.received.erase(0, end + 1);
      return line;
    }
    if (c.ended) return {};
    // A line is short: anything longer is no command of the survey's.
    if (c.received.size() > 4096) {
      closeTrials(c);
      return {};
    }
    char buf[512];
    const ssize_t n = read(c.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closeTrials(c);
      return {};
    }
    c.received.append(buf, size_t(n));
  }
}

bool takeQuit(TrialChannel& c, const std::string& line) {
  if (line == "quit") return c.quit = true;
  if (line.rfind("quit ", 0) != 0) return false;
  const std::string number = line.substr(5);
  if (number.empty() || number.size() > 4 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return false;
  c.wholeCycles = atoi(number.c_str());
  return c.quit = true;
}

Turn awaitTurn(TrialChannel& c) {
  if (c.quit) return {Turn::Next, 0};
  const std::string line = receiveTrial(c);
  takeQuit(c, line);
  if (line == "again") return {Turn::Again, 0};
  if (line.rfind("go ", 0) == 0) {
    const std::string number = line.substr(3);
    if (!number.empty() && number.size() <= 4 &&
        number.find_first_not_of("0123456789") == std::string::npos)
      return {Turn::Go, atoi(number.c_str())};
  }
  if (line != "next" && !c.quit) closeTrials(c);  // the channel's end, or no command
  return {Turn::Next, 0};
}

std::vector<Part> awaitPass(TrialChannel& c) {
  if (c.quit) return {};
  const std::string line = receiveTrial(c);
  std::istringstream words(line);
  std::string word;
  std::vector<Part> parts;
  takeQuit(c, line);
  if (!(words >> word) || word != "pass") {
    closeTrials(c);  // the end of the trials, the channel's end, or no command
    return parts;
  }
  while (words >> word) {
    const PartInfo* found = nullptr;
    for (const PartInfo& p : partTable())
      if (word == p.jsonName) found = &p;
    if (!found) {
      closeTrials(c);
      return {};
    }
    parts.push_back(found->part);
  }
  return parts;
}

}  // namespace kombalt
