// Files in and out. "-" is standard input or output. An output file is
// written as a new file beside its target that takes the name only when all
// of it is written (pc::dos::FileReplacement), so a failure leaves no partial
// file, and an existing one is replaced whole, keeping its permissions;
// through a link, the file it leads to (a link that leads nowhere is refused,
// as cp refuses it). A device or a pipe is written as it is.
// A file its owner made read-only is not replaced unless forced, as cp and a
// shell's redirect refuse it.
#pragma once
#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace gyfconv {

// Throws FileError when the file cannot be read, InputError when it is larger
// than MaxInputBytes.
std::vector<Byte> ReadInputFile(const std::string& path);
// Throws FileError; `force` replaces a read-only file.
void WriteOutputFile(const std::string& path, std::span<const Byte> bytes, bool force = false);

// Which regular file a path names, through any name or link ("-": the
// standard input for an input, the standard output for an output); none for
// a name that is not there, a device or a pipe.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> InputFileId(const std::string& path);
std::optional<FileId> OutputFileId(const std::string& path);

}  // namespace gyfconv
