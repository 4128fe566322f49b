/*
 * Appends numbers, texts and fixed-width words to a string, and reads them back through a cursor
 * that moves only over bytes it has checked are there. A text is its length as a variable-length
 * number followed by its raw bytes, so Text depends on Number, and Number on Byte.
 */
#include "host/session/byte_codec.h"

#include <array>

namespace pc::session {

void PutByte(std::string& out, std::uint8_t b) { out.push_back(static_cast<char>(b)); }

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02. The
// do loop makes zero one byte, not none.
void PutNumber(std::string& out, std::uint64_t n) {
  do {
    std::uint8_t b = n & 0x7F;
    n >>= 7;
    PutByte(out, n != 0 ? (b | 0x80) : b);
  } while (n != 0);
}

void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out.append(text);
}

void PutU32(std::string& out, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) PutByte(out, static_cast<std::uint8_t>(n >> (8 * i)));
}

std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool Reader::Byte(std::uint8_t& b) {
  if (at_ >= bytes_.size()) return false;
  b = static_cast<std::uint8_t>(bytes_[at_++]);
  return true;
}

bool Reader::Number(std::uint64_t& n) {
  n = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    // The tenth byte has room for bit 63 alone; higher bits would be shifted out unnoticed.
    if (shift == 63 && (b & 0x7E) != 0) return false;
    n |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    // Only the shortest form: a number has one encoding.
    if ((b & 0x80) == 0) return b != 0 || shift == 0;
  }
  return false;
}

bool Reader::Text(std::string& text, std::size_t limit) {
  std::uint64_t size = 0;
  // The size is compared as 64 bits with the limit and with what is left, before anything is
  // copied.
  if (!Number(size) || size > limit || size > Left()) return false;
  text.assign(bytes_.substr(at_, size));
  at_ += size;
  return true;
}

bool Reader::U32(std::uint32_t& n) {
  // Checked for all four bytes at once, so a failure leaves the position where it was.
  if (Left() < 4) return false;
  n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes_[at_ + i])) << (8 * i);
  at_ += 4;
  return true;
}

bool Reader::Skip(std::size_t n) {
  if (Left() < n) return false;
  at_ += n;
  return true;
}

}  // namespace pc::session
