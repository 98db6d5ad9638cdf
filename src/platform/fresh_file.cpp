#include "platform/fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kombalt {
namespace {

// Whether the file's first line is a header line of its kind, whole.
bool startsWithHeader(int fd, const FileHeader& header) {
  std::string first(1024, '\0');
  size_t got = 0;
  while (got < first.size() && first.find('\n') >= got) {
    const ssize_t n = pread(fd, first.data() + got, first.size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  const size_t end = first.find('\n');
  return end < got && isHeaderLine(std::string_view(first).substr(0, end), header);
}

Result<FreshFile> refuse(int fd, const std::string& why) {
  close(fd);
  return failure(why);
}

// An existing path: taken only as an earlier file of this kind.
Result<FreshFile> reuse(const std::string& path, const FileHeader& header, std::string_view kind) {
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
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return refuse(fd, "not writable (read-only)");
  if (!startsWithHeader(fd, header))
    return refuse(fd, "exists and is not " + std::string(kind) + "; give a new file name");
  if (ftruncate(fd, 0) != 0) return refuse(fd, strerror(errno));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return FreshFile{fd, false};
}

}  // namespace

std::string headerLine(const FileHeader& h, std::string_view version) {
  return std::string(h.before) + " " + std::string(version) + std::string(h.after) + "\n";
}

bool isHeaderLine(std::string_view line, const FileHeader& h) {
  if (line.size() < h.before.size() + 1 || line.substr(0, h.before.size()) != h.before ||
      line[h.before.size()] != ' ')
    return false;
  line.remove_prefix(h.before.size() + 1);
  const size_t version = line.find_first_not_of("0123456789.");
  if (version == 0 || version == std::string_view::npos || line[0] == '.') return false;
  return line.substr(version) == h.after;
}

Result<FreshFile> openFresh(const std::string& path, const FileHeader& header,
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
