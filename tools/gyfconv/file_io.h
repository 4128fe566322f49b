// Files in and out. "-" is standard input or output. An output file is
// written as a new file beside its target that takes the name only when all
// of it is written (pc::dos::FileReplacement), so a failure leaves no partial
// file, and an existing one is replaced whole, keeping its permissions;
// through a link, the file it leads to. A device or a pipe is written as it is.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace gyfconv {

// Throws FileError when the file cannot be read, InputError when it is larger
// than MaxInputBytes.
std::vector<Byte> ReadInputFile(const std::string& path);
// Throws FileError.
void WriteOutputFile(const std::string& path, std::span<const Byte> bytes);

}  // namespace gyfconv
