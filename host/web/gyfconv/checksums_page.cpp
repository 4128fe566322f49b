// The two checksums gyfconv's PNG writer and deflater take from libdeflate
// (a PNG chunk's CRC-32, the zlib stream's Adler-32), in the page, where
// libdeflate is not at hand: the same functions, by the same names, so that
// the page's PNG is the command's, byte for byte. The pictures the page
// writes are small; a byte at a time is quick enough.
#include <libdeflate.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

const std::array<std::uint32_t, 256> CrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

}  // namespace

extern "C" {

// Both take the checksum so far (0 and 1 to begin) and a null buffer as
// the start, as libdeflate's do.
std::uint32_t libdeflate_crc32(std::uint32_t crc, const void* buffer, std::size_t len) {
  if (buffer == nullptr) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t c = ~crc;
  for (std::size_t i = 0; i < len; ++i) c = CrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint32_t libdeflate_adler32(std::uint32_t adler, const void* buffer, std::size_t len) {
  if (buffer == nullptr) return 1;
  // The largest run whose sums cannot overflow 32 bits before they are
  // reduced.
  constexpr std::size_t Run = 5552;
  constexpr std::uint32_t Base = 65521;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (len > 0) {
    const std::size_t n = len < Run ? len : Run;
    for (std::size_t i = 0; i < n; ++i) b += a += bytes[i];
    a %= Base;
    b %= Base;
    bytes += n;
    len -= n;
  }
  return (b << 16) | a;
}

}  // extern "C"
