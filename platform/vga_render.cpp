/*
 * Turns a DisplayView into 32-bit colours or one-byte colour numbers with the same templates,
 * which differ only in pixel type and palette. The public functions go through RenderAny, which
 * clips the rows, fills them with colour 0 when the view has no memory to show, and otherwise
 * takes the graphics or the text path. `pixels` always points at the top left of the whole
 * picture, even when only some rows are drawn, and `pitch` counts pixels, not bytes.
 */
#include "platform/vga_render.h"

#include <algorithm>
#include <cstring>

#include "platform/vga_font.h"
#include "platform/vga_palette.h"

namespace pc {
namespace {

// For each glyph byte, its eight dots as all-ones or all-zero masks, so that a
// row is eight independent selects the compiler turns into vector code.
template <class Pixel>
struct DotMasks {
  std::array<std::array<Pixel, 8>, 256> masks{};
  constexpr DotMasks() {
    for (unsigned bits = 0; bits < 256; ++bits) {
      // Bit 7 is the leftmost dot, so 0xC0 sets masks 0 and 1 and clears the other six.
      for (unsigned i = 0; i < 8; ++i) masks[bits][i] = (bits & (0x80u >> i)) ? static_cast<Pixel>(~Pixel{0}) : Pixel{0};
    }
  }
};
// Built at compile time, one table for each pixel type.
template <class Pixel>
constexpr DotMasks<Pixel> Dots{};

// One row of a cell: the glyph's bits and the two colours, expanded into
// `Width` pixels. The ninth dot, when there is one, is bit 0 of `ninth`.
template <int Width, class Pixel>
inline void PutRow(Pixel* out, unsigned bits, unsigned ninth, Pixel fg, Pixel bg) {
  const std::array<Pixel, 8>& mask = Dots<Pixel>.masks[bits];
  const Pixel diff = static_cast<Pixel>(fg ^ bg);
  // A set mask gives bg ^ bg ^ fg, which is fg; a clear one leaves bg. With fg 0x0E and bg 0x01,
  // diff is 0x0F and 0x01 ^ 0x0F is 0x0E.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<Pixel>(bg ^ (diff & mask[static_cast<std::size_t>(i)]));
  // In 8-dot cells out[8] is already the next cell's first pixel.
  if constexpr (Width == 9) out[8] = ninth ? fg : bg;
}

// Rows [first, end) of the picture, in pixel rows; in text whole rows of cells.
struct Rows {
  int first, end;
};

template <int Width, class Pixel>
void RenderText(const DisplayView& view, const RenderOptions& options, const std::array<Pixel, 16>& palette,
                Pixel* pixels, std::size_t pitch, Rows rows) {
  // Stays empty when the cursor is off, outside the screen or has a shape that lights no line.
  std::optional<std::pair<int, int>> cursor;
  if (options.textCursor && view.cursorVisible && view.cursorCol >= 0 && view.cursorCol < TextCols &&
      view.cursorRow >= 0 && view.cursorRow < TextRows) {
    cursor = TextCursorLines(view.cursorStart, view.cursorEnd);
  }
  const bool mouse = options.mouseCursor && view.mouseShown;

  // Rounds outward to whole cells: pixel rows 20 to 33 touch cell rows 1 and 2, so rows 16 to 47
  // are written.
  for (int row = rows.first / CellHeight; row < (rows.end + CellHeight - 1) / CellHeight; ++row) {
    const Byte* cells = view.text + row * TextCols * 2;
    Pixel* rowOut = pixels + static_cast<std::size_t>(row) * CellHeight * pitch;
    for (int col = 0; col < TextCols; ++col) {
      const Byte ch = cells[col * 2];
      Byte attr = cells[col * 2 + 1];
      if (mouse && view.MouseCursorAt(col, row)) attr ^= MouseTextCursorMask;
      const Pixel fg = palette[attr & 0x0F];
      // Attribute 0xF1 has background 15 with iCE colours, but 7 without them, where bit 7 means
      // blinking.
      const Pixel bg = palette[(attr >> 4) & (options.iceColours ? 0x0F : 0x07)];
      const bool hidden = (attr & 0x80) != 0 && !options.blinkOn && !options.iceColours;
      const bool repeatsEighth = ch >= 0xC0 && ch <= 0xDF;
      const Glyph8x16& glyph = VgaGlyph8x16(ch);
      const bool cursorHere = cursor && col == view.cursorCol && row == view.cursorRow;
      Pixel* out = rowOut + static_cast<std::size_t>(col) * Width;
      for (int line = 0; line < CellHeight; ++line, out += pitch) {
        unsigned bits = hidden ? 0u : glyph[static_cast<std::size_t>(line)];
        // Taken from the bits after blinking, so a hidden line-drawing glyph loses its ninth dot
        // too.
        unsigned ninth = repeatsEighth ? (bits & 1u) : 0u;
        // Comes after the blink test, so the cursor still shows on a cell whose glyph is hidden.
        if (cursorHere && line >= cursor->first && line <= cursor->second) bits = 0xFF, ninth = 1;
        PutRow<Width>(out, bits, ninth, fg, bg);
      }
    }
  }
}

template <class Pixel>
void RenderGraphics(const DisplayView& view, const std::array<Pixel, 16>& palette, Pixel* pixels,
                    std::size_t pitch, Rows rows) {
  for (int y = rows.first; y < rows.end; ++y) {
    const Byte* in = view.framebuffer + static_cast<std::size_t>(y) * GraphWidth;
    Pixel* out = pixels + static_cast<std::size_t>(y) * pitch;
    // The mask keeps the index inside the 16 entries whatever the upper bits hold.
    for (int x = 0; x < GraphWidth; ++x) out[x] = palette[in[x] & 0x0F];
  }
}

template <class Pixel>
void RenderAny(const DisplayView& view, const RenderOptions& options, const std::array<Pixel, 16>& palette,
               Pixel* pixels, std::size_t pitch, Rows rows) {
  const FrameSize size = RenderSize(view, options);
  rows.first = std::clamp(rows.first, 0, size.height);
  // Clamped against the already clipped start, so a reversed range becomes empty.
  rows.end = std::clamp(rows.end, rows.first, size.height);
  if ((view.graphics ? view.framebuffer : view.text) == nullptr) {
    for (int y = rows.first; y < rows.end; ++y) {
      Pixel* out = pixels + static_cast<std::size_t>(y) * pitch;
      for (int x = 0; x < size.width; ++x) out[x] = palette[0];
    }
  } else if (view.graphics) {
    RenderGraphics(view, palette, pixels, pitch, rows);
  } else if (options.nineDot) {
    RenderText<9>(view, options, palette, pixels, pitch, rows);
  } else {
    RenderText<8>(view, options, palette, pixels, pitch, rows);
  }
}

}  // namespace

FrameSize RenderSize(const DisplayView& view, const RenderOptions& options) {
  if (view.graphics) return {GraphWidth, GraphHeight};
  return {TextCols * (options.nineDot ? 9 : 8), TextRows * CellHeight};
}

// Only shapes with both lines in 0..7 are rescaled. 6..7 takes the last branch: first = 14 - 1 =
// 13, last = 14. 0..7 becomes 0..15, 4..7 becomes 8..15, and the wrapped 6..2 becomes 2..15.
std::optional<std::pair<int, int>> TextCursorLines(Byte start, Byte end) {
  int first = start & 0x1F, last = end & 0x1F;
  if (first <= 7 && last <= 7) {
    constexpr int Bottom = CellHeight - 1;
    if (last < first) {
      if (last == 0) return std::nullopt;
      first = last;  // a wrapped shape becomes a block from its end line down
      last = Bottom;
    } else if (last <= 3) {
      // wholly in the top lines: shown as given
    } else if (first + 2 < last) {
      if (first > 2) first = CellHeight / 2;
      last = Bottom;
    } else {
      first = Bottom - 1 - (last - first);
      last = Bottom - 1;
    }
  }
  // Larger shapes arrive here unscaled: 14..10 lights nothing, and 13..31 is cut to 13..15.
  if (first > last || first >= CellHeight) return std::nullopt;
  if (last >= CellHeight) last = CellHeight - 1;
  return std::pair{first, last};
}

VgaRenderer::VgaRenderer(PixelFormat format) {
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const Rgb& c = VgaPalette[i];
    if (format == PixelFormat::Xrgb8888) {
      palette_[i] = 0xFF000000u | c.Packed();
    } else {
      // Copied as bytes, so memory holds R, G, B, A on a host of either byte order; shifts would
      // depend on it.
      const std::uint8_t bytes[4] = {c.r, c.g, c.b, 0xFF};
      std::uint32_t v;
      static_assert(sizeof v == sizeof bytes);
      std::memcpy(&v, bytes, sizeof v);
      palette_[i] = v;
    }
  }
}

void VgaRenderer::Render(const DisplayView& view, const RenderOptions& options, std::uint32_t* pixels,
                         std::size_t pitch) const {
  // GraphHeight is the taller of the two picture heights; RenderAny cuts it to 400 rows for text.
  RenderAny(view, options, palette_, pixels, pitch, {0, GraphHeight});
}

void VgaRenderer::RenderRows(const DisplayView& view, const RenderOptions& options, std::uint32_t* pixels,
                             std::size_t pitch, int first, int end) const {
  RenderAny(view, options, palette_, pixels, pitch, {first, end});
}

void RenderIndexed(const DisplayView& view, const RenderOptions& options, std::uint8_t* pixels,
                   std::size_t pitch) {
  // A palette that maps each number to itself, so the shared code writes colour numbers.
  static constexpr std::array<std::uint8_t, 16> Numbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  RenderAny(view, options, Numbers, pixels, pitch, {0, GraphHeight});
}

}  // namespace pc
