#include "bench/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kombalt {
namespace {

constexpr char kNotRegular[] = "not a regular file";

// Opens for appending without waiting on a FIFO; `created` tells whether this call made the file.
int openForAppend(const std::string& path, bool& created) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags);
  return fd;
}

ssize_t writeSome(int fd, std::string_view bytes) {
  ssize_t n;
  do n = ::write(fd, bytes.data(), bytes.size());
  while (n < 0 && errno == EINTR);
  return n;
}

// One write; where it takes fewer bytes than it was given, the rest is tried once more, which
// either finishes the record or says why not (a full disk, the file-size limit).
Result<> writeOnce(int fd, std::string_view bytes) {
  const ssize_t n = writeSome(fd, bytes);
  if (n < 0) return failure(strerror(errno));
  if (size_t(n) == bytes.size()) return {};
  const std::string_view rest = bytes.substr(size_t(n));
  const ssize_t more = writeSome(fd, rest);
  if (more < 0) return failure(strerror(errno));
  if (size_t(more) == rest.size()) return {};
  return failure("only " + std::to_string(size_t(n + more)) + " of " +
                 std::to_string(bytes.size()) + " bytes written");
}

// Whether `path` still names the file open on `fd`: a run that failed may have removed the file
// it created while this one waited for the lock.
bool stillThere(const std::string& path, int fd) {
  struct stat open {
  }, named{};
  return fstat(fd, &open) == 0 && open.st_nlink > 0 && stat(path.c_str(), &named) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Under the lock: the length before, the write, and on failure the file as it was.
Result<> appendLocked(const std::string& path, int fd, std::string_view bytes, bool created) {
  struct stat before {};
  if (fstat(fd, &before) != 0) return failure(strerror(errno));
  Result<> written = writeOnce(fd, bytes);
  if (written) return {};
  (void)!ftruncate(fd, before.st_size);
  if (created && before.st_size == 0) unlink(path.c_str());
  return written;
}

}  // namespace

Result<> checkAppendable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return failure(strerror(EISDIR));
    if (S_ISREG(st.st_mode) && access(path.c_str(), W_OK) != 0) return failure(strerror(errno));
    return {};  // a pipe or a device is written as it is
  }
  if (errno != ENOENT) return failure(strerror(errno));
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0) return failure("no directory " + dir + ": " + strerror(errno));
  if (!S_ISDIR(st.st_mode)) return failure(dir + " is not a directory");
  if (access(dir.c_str(), W_OK | X_OK) != 0)
    return failure("the directory " + dir + ": " + strerror(errno));
  return {};
}

Result<> writeRecord(int fd, std::string_view bytes) {
  return writeOnce(fd, bytes);
}

Result<> appendRecord(const std::string& path, std::string_view bytes, RecordTarget target) {
  // A file removed under this run while it waited for the lock is opened afresh.
  for (int attempt = 0;; ++attempt) {
    bool created = false;
    const int fd = openForAppend(path, created);
    // A FIFO that nobody reads cannot be opened without waiting.
    if (fd < 0) return failure(errno == ENXIO ? kNotRegular : strerror(errno));
    struct stat st {};
    Result<> done;
    bool again = false;
    if (fstat(fd, &st) != 0) {
      done = failure(strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
      if (target == RecordTarget::RegularOnly) {
        done = failure(S_ISDIR(st.st_mode) ? strerror(EISDIR) : kNotRegular);
      } else {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a pipe's writer waits for room
        done = writeOnce(fd, bytes);
      }
    } else if (flock(fd, LOCK_EX) != 0) {
      done = failure(strerror(errno));
    } else {
      again = !stillThere(path, fd);
      if (again && attempt >= 100)
        done = failure("the file kept being replaced while waiting for it");
      if (!again) done = appendLocked(path, fd, bytes, created);
      flock(fd, LOCK_UN);
    }
    if (::close(fd) != 0 && done && !again) done = failure(strerror(errno));
    if (!again || !done) return done;
  }
}

}  // namespace kombalt
