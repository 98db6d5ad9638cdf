#include "platform/fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kombalt {
namespace {

// Whether the file's first bytes are `header`.
bool startsWith(int fd, std::string_view header) {
  std::string first(header.size(), '\0');
  size_t got = 0;
  while (got < first.size()) {
    const ssize_t n = pread(fd, first.data() + got, first.size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return first == header;
}

Result<FreshFile> refuse(int fd, const std::string& why) {
  close(fd);
  return failure(why);
}

// An existing path: taken only as an earlier file of this kind.
Result<FreshFile> reuse(const std::string& path, std::string_view header, std::string_view kind) {
  // Non-blocking, so that a FIFO is refused rather than waited on.
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return failure("a symbolic link: give the file itself or a new name");
    if (errno == EISDIR) return failure("a directory");
    if (errno == EACCES) return failure("not writable");
    return failure(strerror(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) return refuse(fd, strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(fd, "not a regular file");
  // Root may write anything: a file its owner made read-only is kept all the same.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return refuse(fd, "not writable (read-only)");
  if (!startsWith(fd, header))
    return refuse(fd, "exists and is not " + std::string(kind) + "; give a new file name");
  if (ftruncate(fd, 0) != 0) return refuse(fd, strerror(errno));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FreshFile{fd, false};
}

}  // namespace

Result<FreshFile> openFresh(const std::string& path, std::string_view header,
                            std::string_view kind) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd >= 0) return FreshFile{fd, true};
  if (errno != EEXIST) return failure(strerror(errno));
  return reuse(path, header, kind);
}

bool namesOpenFile(const std::string& other, int fd) {
  struct stat a {
  }, b{};
  return stat(other.c_str(), &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace kombalt
