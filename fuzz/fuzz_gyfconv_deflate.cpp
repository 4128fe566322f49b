// Any bytes through the PNG's deflater and back through zlib: every byte
// comes back, whatever the layout it is told the image has.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "tools/gyfconv/png_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first bytes give the layout: a row, a cell's bytes and a cell row's rows.
  const gyfconv::CellLayout layout{1u + data[0] * 3u, data[1] % 32u, data[2] % 40u};
  const std::span<const std::uint8_t> raw(data + 3, size - 3);
  const std::vector<std::uint8_t> z = gyfconv::DeflateCellRows(raw, layout);
  std::vector<std::uint8_t> back(raw.size() + 1);
  uLongf got = back.size();
  if (uncompress(back.data(), &got, z.data(), z.size()) != Z_OK || got != raw.size()) std::abort();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (back[i] != raw[i]) std::abort();
  }
  return 0;
}
