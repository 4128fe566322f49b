#include "platform/vga_font.h"

// Generated from the console fonts at build time (tools/fontgen).
namespace pc::vga_font_data {
extern const std::array<Glyph8x16, 256> Font8x16;
extern const std::array<Glyph8x8, 256> Font8x8;
}  // namespace pc::vga_font_data

namespace pc {

const Glyph8x16& VgaGlyph8x16(Byte ch) { return vga_font_data::Font8x16[ch]; }
const Glyph8x8& VgaGlyph8x8(Byte ch) { return vga_font_data::Font8x8[ch]; }

}  // namespace pc
