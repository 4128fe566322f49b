// The VGA's CP437 fonts: 8x16 for the text screen, 8x8 for graphics text.
// One byte a scan line, bit 7 the leftmost pixel. Built into the program; no
// font file is read at run time.
#pragma once
#include <array>
#include <cstdint>

#include "platform/types.h"

namespace pc {

using Glyph8x16 = std::array<std::uint8_t, 16>;
using Glyph8x8 = std::array<std::uint8_t, 8>;

const Glyph8x16& VgaGlyph8x16(Byte ch);
const Glyph8x8& VgaGlyph8x8(Byte ch);

}  // namespace pc
