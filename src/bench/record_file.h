// Appending one record (a report, a JSON line) to a file that other runs may append to at the
// same time, so that nothing is lost: the record goes in one write to a descriptor opened for
// appending, under an advisory lock, and a write that fails or falls short takes a regular file
// back to the length it had, so the file holds whole records only.
#pragma once

#include <string>
#include <string_view>

namespace kombalt {

enum class RecordTarget {
  RegularOnly,  // a file of records: anything but a regular file is refused
  AnyFile,      // a regular file is treated so; a pipe or device gets one plain write
};

// Appends `bytes` to `path` (created when missing); empty on success, else the reason. A file
// this call created and left empty is removed again.
std::string appendRecord(const std::string& path, std::string_view bytes, RecordTarget target);
// Why a record could not be appended to `path` as an AnyFile target, found without creating
// it: a directory, an existing file not writable, or no writable directory for a new one.
// Empty where it can be.
std::string appendProblem(const std::string& path);
// One write of `bytes` to an open descriptor (standard output): no lock, no rollback.
std::string writeRecord(int fd, std::string_view bytes);

}  // namespace kombalt
