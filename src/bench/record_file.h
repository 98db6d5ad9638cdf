// Appending one record (a report, a JSON line) to a file that other runs may append to at the
// same time, so that nothing is lost: the record goes in one write to a descriptor opened for
// appending, under an advisory lock, and a write that fails or falls short takes a regular file
// back to the length it had, so the file holds whole records only.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace kombalt {

enum class RecordTarget {
  RegularOnly,  // a file of records: anything but a regular file is refused
  AnyFile,      // a regular file is treated so; a pipe or device gets one plain write
};

// Appends `bytes` to `path` (created when missing). A file this call created and left empty is
// removed again.
Result<> appendRecord(const std::string& path, std::string_view bytes, RecordTarget target);
// Whether a record could be appended to `path` as an AnyFile target, found without creating it:
// fails for a directory, an existing file not writable, or no writable directory for a new one.
Result<> checkAppendable(const std::string& path);
// One write of `bytes` to an open descriptor (standard output): no lock, no rollback.
Result<> writeRecord(int fd, std::string_view bytes);

}  // namespace kombalt
