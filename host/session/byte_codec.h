// The little pieces both of the session's formats (records, the match
// protocol) are made of: unsigned LEB128 numbers, length-prefixed strings,
// CRC-32. A Reader never reads past its end; it says so instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/machine_input.h"

namespace pc::session {

void PutByte(std::string& out, std::uint8_t b);
void PutNumber(std::string& out, std::uint64_t n);  // LEB128
void PutText(std::string& out, std::string_view text);
void PutU32(std::string& out, std::uint32_t n);      // little endian

std::uint32_t Crc32(std::string_view bytes);

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  // Each false when the bytes end first (or a number runs past 64 bits or
  // is not in its shortest form).
  bool Byte(std::uint8_t& b);
  bool Number(std::uint64_t& n);
  bool Text(std::string& text, std::size_t limit);
  bool U32(std::uint32_t& n);
  bool Skip(std::size_t n);
  std::size_t Offset() const { return at_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  std::size_t Left() const { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A piece of input, as records and the match protocol both carry it.
void WriteInput(std::string& out, const common::MachineInput& input);
bool ReadInput(Reader& r, common::MachineInput& input);  // false: cut short or not an input

}  // namespace pc::session
