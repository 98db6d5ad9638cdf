// A file a run writes afresh (a trace, a watcher's change log) that is never one the user keeps
// something in: a new path is created; an existing path is taken only when it is a regular,
// writable file, not a link, whose first line is the writer's own header line, whole, of any
// version (an earlier file of the same kind), and it is then emptied. A FIFO, a device, a directory
// or a link is refused without waiting on it.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace kombalt {

// The first line of a file of one kind: `before`, a blank, the version that wrote it, `after`.
struct FileHeader {
  std::string_view before, after;
};
// The header line as this version writes it, its line feed included.
std::string headerLine(const FileHeader& h, std::string_view version);
// Whether `line` (without its line feed) is the header line of some version.
bool isHeaderLine(std::string_view line, const FileHeader& h);

struct FreshFile {
  int fd = -1;
  bool created = false;  // the path did not exist: remove it again if the run never starts
};

// Opens `path` for writing from its start. `header` is the first line of an earlier file of
// this kind; `kind` names such a file in the reason for a refusal.
Result<FreshFile> openFresh(const std::string& path, const FileHeader& header,
                            std::string_view kind);
// Whether `other` names the file open as `fd` (the same device and inode; false where it does
// not exist).
bool namesOpenFile(const std::string& other, int fd);

}  // namespace kombalt
