// Files in and out. "-" is standard input or output. An output file is
// written beside its target under a temporary name and renamed at the end,
// so a failure leaves no partial file and an existing one is replaced whole.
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
