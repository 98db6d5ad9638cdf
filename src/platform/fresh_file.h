// A file a run writes afresh (a trace, a watcher's change log) that is never one the user keeps
// something in: a new path is created; an existing path is taken only when it is a regular,
// writable file, not a link, whose first line starts with the writer's own header (an earlier
// file of the same kind), and it is then emptied. A FIFO, a device, a directory or a link is
// refused without waiting on it.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace kombalt {

struct FreshFile {
  int fd = -1;
  bool created = false;  // the path did not exist: remove it again if the run never starts
};

// Opens `path` for writing from its start. `header` is what the first line of an earlier file
// of this kind starts with; `kind` names such a file in the reason for a refusal.
Result<FreshFile> openFresh(const std::string& path, std::string_view header,
                            std::string_view kind);
// Whether `other` names the file open as `fd` (the same device and inode; false where it does
// not exist).
bool namesOpenFile(const std::string& other, int fd);

}  // namespace kombalt
