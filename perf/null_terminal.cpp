// A null terminal: runs a program on a pty whose other end it reads and throws away, answering
// every request at once (the status and cursor requests, device attributes, and the start-up
// probes, with left/right margins on or off). The pty itself is then all that is left between
// the program and a terminal that takes no time: the physical floor of every figure.
//
// At every status request it reads the program's CPU time (/proc/PID/schedstat, nanoseconds), so
// the CPU of each stretch between two requests (a timed part, for kombalt and the lean stream
// alike) can be set beside its time.
//
// Usage: kombalt_null_terminal [--margins] [--stderr FILE] CPU_LOG -- PROGRAM [ARGUMENT]...
// CPU_LOG gets one line a status request: the program's CPU nanoseconds when it came; the
// program's standard error goes to FILE where given (else to the pty, thrown away).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

uint64_t cpuNanos(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/schedstat", int(pid));
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  unsigned long long ns = 0;
  if (fscanf(f, "%llu", &ns) != 1) ns = 0;
  fclose(f);
  return ns;
}

struct Request {
  std::string_view asked, answer;
};

// What a narrow terminal answers (a cursor report in column 2 after one ambiguous glyph).
std::vector<Request> answers(bool margins) {
  return {{"\x1b[5n", "\x1b[0n"},
          {"\x1b[6n", "\x1b[1;2R"},
          {"\x1b[c", "\x1b[?62;22c"},
          {"\x1b[>c", "\x1b[>1;10;0c"},
          {"\x1b[>0q", "\x1bP>|null\x1b\\"},
          {"\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},
          {"\x1b[?69$p", margins ? std::string_view("\x1b[?69;2$y") : "\x1b[?69;0$y"},
          {"\x1b[?2026$p", "\x1b[?2026;0$y"}};
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  const bool margins = i < argc && strcmp(argv[i], "--margins") == 0;
  if (margins) ++i;
  const char* errors = nullptr;
  if (i + 1 < argc && strcmp(argv[i], "--stderr") == 0) errors = argv[i + 1], i += 2;
  if (argc - i < 3 || strcmp(argv[i + 1], "--") != 0) {
    fprintf(stderr,
            "usage: kombalt_null_terminal [--margins] [--stderr FILE] CPU_LOG -- PROGRAM "
            "[ARGUMENT]...\n");
    return 2;
  }
  FILE* log = fopen(argv[i], "w");
  if (!log) return perror(argv[i]), 1;
  char** command = argv + i + 2;
  winsize ws{25, 80, 0, 0};
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return perror("forkpty"), 1;
  if (pid == 0) {
    if (errors && !freopen(errors, "w", stderr)) _exit(126);
    execvp(command[0], command);
    _exit(127);
  }
  const std::vector<Request> known = answers(margins);
  std::vector<char> buf(1 << 16);
  std::string text, carry;  // carry: a last escape sequence that may be a request cut in two
  for (;;) {
    const ssize_t n = read(master, buf.data(), buf.size());
    if (n <= 0) break;
    text.assign(carry).append(buf.data(), size_t(n));
    carry.clear();
    std::string reply;
    for (size_t at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b', at + 1)) {
      const std::string_view rest = std::string_view(text).substr(at);
      bool matched = false;
      for (const Request& r : known)
        if (rest.substr(0, r.asked.size()) == r.asked) {
          if (r.asked == "\x1b[5n") fprintf(log, "%" PRIu64 "\n", cpuNanos(pid));
          reply.append(r.answer);
          matched = true;
          break;
        }
      if (!matched && rest.size() < 16 && text.find('\x1b', at + 1) == std::string::npos)
        carry.assign(rest);  // may go on in the next read
    }
    if (!reply.empty()) (void)!write(master, reply.data(), reply.size());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
