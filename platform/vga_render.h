// Draws the emulated screen (a DisplayView) as pixels, the way a VGA shows it:
// 80x25 text in 8x16 cells (640x400) or 9x16 cells (720x400), or the 640x480
// 16-colour framebuffer, through the default palette.
//
// Text follows the VGA's rules: attribute bits 0-3 are the foreground, bits
// 4-6 the background, bit 7 blinks the glyph (its off phase shows the cell's
// background only); in 9-dot cells the ninth column is background except for
// the line-drawing codes C0h..DFh, which repeat their eighth column. The text
// cursor takes the cell's foreground colour on its scan lines. The mouse
// driver's text cursor shows its cell with the attribute XORed with 77h, as
// the driver's default text cursor masks do.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/display.h"

namespace pc {

enum class PixelFormat : std::uint8_t {
  Xrgb8888,  // one uint32 a pixel, 0xFFRRGGBB (opaque ARGB8888)
  Rgba8888,  // bytes R, G, B, A in memory order
};

struct RenderOptions {
  bool nineDot = false;     // 9-dot text cells (720x400) instead of 8 (640x400)
  bool blinkOn = true;      // the phase of blinking cells: true shows their glyphs
  bool iceColours = false;  // bit 7 of an attribute brightens the background instead of
                            // blinking (what text-art pictures call iCE colours)
  bool textCursor = true;   // draw the text cursor where the view shows one; a host
                            // blinks it by switching this
  bool mouseCursor = true;  // draw the mouse driver's text cursor where the view shows it
};

struct FrameSize {
  int width = 0;
  int height = 0;
  bool operator==(const FrameSize&) const = default;
};

constexpr int CellHeight = 16;

FrameSize RenderSize(const DisplayView& view, const RenderOptions& options);

// The scan lines (first, last) of a 16-line cell that the text cursor covers
// for the BIOS cursor shape `start`..`end`, or nothing when no line is lit.
// Shapes given for the 8-line cells of older adapters (both lines 0..7, the
// BIOS default 6..7 among them) are scaled the way the VGA BIOS's cursor
// emulation scales them: a thin underline sits on lines 13..14, a tall cursor
// reaches the bottom line, a cursor wholly in the top lines stays there.
std::optional<std::pair<int, int>> TextCursorLines(Byte start, Byte end);

class VgaRenderer {
 public:
  explicit VgaRenderer(PixelFormat format = PixelFormat::Xrgb8888);

  // Draws the view into `pixels`, RenderSize(view, options) in size, `pitch`
  // pixels from one row to the next.
  void Render(const DisplayView& view, const RenderOptions& options, std::uint32_t* pixels,
              std::size_t pitch) const;
  // Draws only rows first..end-1 of the picture (pixel rows; in text, the
  // rows of cells they touch) into `pixels`, which is the whole picture's.
  void RenderRows(const DisplayView& view, const RenderOptions& options, std::uint32_t* pixels,
                  std::size_t pitch, int first, int end) const;
  // Colour `index` (0..15) as this renderer's pixels have it.
  std::uint32_t Colour(int index) const { return palette_[static_cast<std::size_t>(index & 15)]; }

 private:
  std::array<std::uint32_t, 16> palette_{};
};

// The same picture as colour numbers 0..15, one byte a pixel.
void RenderIndexed(const DisplayView& view, const RenderOptions& options, std::uint8_t* pixels,
                   std::size_t pitch);

}  // namespace pc
