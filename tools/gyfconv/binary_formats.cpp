#include "tools/gyfconv/binary_formats.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/vga_font.h"
#include "platform/vga_palette.h"

namespace gyfconv {
namespace {

std::string CellsTooMany(std::size_t width, std::size_t height) {
  return "it is " + std::to_string(width) + "x" + std::to_string(height) + " cells, more than the " +
         std::to_string(MaxCells) + " gyfconv takes";
}

}  // namespace

TextPicture CellsOfPage(std::span<const Byte> data, int width, Notes& notes) {
  if (data.size() < 2) throw InputError("it holds no cells");
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t cells = data.size() / 2;
  if ((cells + w - 1) / w * w > MaxCells) throw InputError(CellsTooMany(w, (cells + w - 1) / w));
  TextPicture picture = PictureFromPage(data.data(), cells * 2, width);
  if (data.size() % 2 != 0) {
    notes.Add("its last byte is a character without an attribute: left out");
  }
  if (cells % w != 0) {
    notes.Add("its last row holds " + Count(cells % w, "cell", "cells") + " of " + std::to_string(w) +
              ": the rest are blanks");
    for (std::size_t i = cells; i < picture.cells.size(); ++i) picture.cells[i] = BlankCell;
  }
  return picture;
}

std::optional<Palette> PaletteFrom6Bit(std::span<const Byte> rgb6) {
  Palette palette;
  bool vga = true;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // 6-bit DAC values to 8 bits as the VGA's own palette has them (2Ah is AAh).
    const auto eight = [&](std::size_t k) { return static_cast<Byte>(((rgb6[i * 3 + k] & 0x3F) << 2) | ((rgb6[i * 3 + k] & 0x3F) >> 4)); };
    palette[i] = {eight(0), eight(1), eight(2)};
    const pc::Rgb& c = pc::VgaPalette[i];
    vga = vga && palette[i].r == c.r && palette[i].g == c.g && palette[i].b == c.b;
  }
  if (vga) return std::nullopt;
  return palette;
}

std::shared_ptr<const Font> FontFrom(std::span<const Byte> rows, int height, int glyphs) {
  auto font = std::make_shared<Font>();
  font->height = height;
  font->glyphs = glyphs;
  font->rows.assign(rows.begin(), rows.end());
  // The VGA's own 8x16 glyphs are no font of the picture's own.
  if (height == 16 && glyphs == 256) {
    bool vga = true;
    for (int ch = 0; ch < 256 && vga; ++ch) {
      const pc::Glyph8x16& glyph = pc::VgaGlyph8x16(static_cast<Byte>(ch));
      vga = std::equal(glyph.begin(), glyph.end(), rows.begin() + ch * 16);
    }
    if (vga) return nullptr;
  }
  return font;
}

namespace {

// XBin's run-length coding: a count byte (bits 6-7 the kind, bits 0-5 the run
// length less one) and the bytes the kind says.
void DecodeXBinRuns(std::span<const Byte> in, std::size_t& pos, TextPicture& picture) {
  const std::size_t total = picture.cells.size();
  std::size_t filled = 0;
  const auto next = [&]() -> Byte {
    if (pos >= in.size()) {
      throw InputError("its cells end after " + std::to_string(filled) + " of " + std::to_string(total));
    }
    return in[pos++];
  };
  while (filled < total) {
    const Byte head = next();
    const std::size_t run = (head & 0x3F) + 1u;
    if (run > total - filled) throw InputError("a run of its coded cells goes past the last cell");
    const int kind = head >> 6;
    const Byte ch = (kind == 1 || kind == 3) ? next() : 0;
    const Byte attr = (kind == 2 || kind == 3) ? next() : 0;
    for (std::size_t i = 0; i < run; ++i) {
      TextCell& cell = picture.cells[filled];
      cell.ch = (kind == 1 || kind == 3) ? ch : next();
      cell.attr = (kind == 2 || kind == 3) ? attr : next();
      ++filled;
    }
  }
}

}  // namespace

TextPicture ReadGyf(std::span<const Byte> file, Notes& notes) {
  if (file.size() < static_cast<std::size_t>(ScreenBytes)) {
    throw InputError("a .gyf picture is 4000 bytes, this file only " + std::to_string(file.size()));
  }
  if (file.size() > static_cast<std::size_t>(ScreenBytes)) {
    notes.Add("the " + Count(file.size() - ScreenBytes, "byte past the first 4000 is", "bytes past the first 4000 are") +
              " no part of a .gyf picture: left out, as gyfview leaves them");
  }
  return PictureFromPage(file.data(), ScreenBytes, ScreenCols);
}

TextPicture ReadBin(std::span<const Byte> data, const SauceLayout& layout, Notes& notes) {
  int cols = 2 * ScreenCols;
  if (layout.columns) {
    cols = *layout.columns;
  } else {
    // Without a width given the size is all there is: 160 columns, the
    // tools' rule, unless only whole rows of 80 make it up.
    const std::size_t size = data.size();
    const bool fits80 = size > 0 && size % (2 * ScreenCols) == 0, fits160 = size > 0 && size % (4 * ScreenCols) == 0;
    if (fits80 && !fits160) {
      cols = ScreenCols;
    } else if (fits160) {
      notes.Add("no SAUCE record gives its width: read at 160 columns, which its size fits as it fits 80 (--width 80 "
                "reads it at 80)");
    }
  }
  TextPicture picture = CellsOfPage(data, cols, notes);
  picture.ice = layout.ice;
  return picture;
}

TextPicture ReadXBin(std::span<const Byte> in, Notes& notes) {
  if (in.size() < XBinHeaderBytes || std::memcmp(in.data(), "XBIN\x1A", 5) != 0) {
    throw InputError("it is no XBin picture: it does not begin with \"XBIN\" and 1Ah");
  }
  const int width = in[5] | (in[6] << 8);
  const int height = in[7] | (in[8] << 8);
  const int fontHeight = in[9];
  const Byte flags = in[10];
  if (width == 0) throw InputError("its header gives a width of 0");
  if (height == 0) throw InputError("its header gives a height of 0");
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > MaxCells) {
    throw InputError(CellsTooMany(static_cast<std::size_t>(width), static_cast<std::size_t>(height)));
  }
  std::size_t pos = XBinHeaderBytes;
  std::optional<Palette> palette;
  std::shared_ptr<const Font> font;
  if (flags & XBinPalette) {
    if (in.size() - pos < 48) throw InputError("it ends inside its palette");
    palette = PaletteFrom6Bit(in.subspan(pos, 48));
    pos += 48;
  }
  if (flags & XBinFont) {
    if (fontHeight < 1 || fontHeight > 32) {
      throw InputError("its font height is " + std::to_string(fontHeight) + " (1 to 32 can be)");
    }
    const int glyphs = (flags & XBin512) ? 512 : 256;
    const std::size_t fontBytes = static_cast<std::size_t>(fontHeight) * static_cast<std::size_t>(glyphs);
    if (in.size() - pos < fontBytes) throw InputError("it ends inside its font");
    font = FontFrom(in.subspan(pos, fontBytes), fontHeight, glyphs);
    pos += fontBytes;
  }
  TextPicture picture(width, height);
  if (flags & XBinCompressed) {
    DecodeXBinRuns(in, pos, picture);
  } else {
    const std::size_t need = picture.cells.size() * 2;
    if (in.size() - pos < need) {
      throw InputError("its cells end after " + std::to_string((in.size() - pos) / 2) + " of " +
                       std::to_string(picture.cells.size()));
    }
    for (TextCell& cell : picture.cells) {
      cell = {in[pos], in[pos + 1]};
      pos += 2;
    }
  }
  if (pos < in.size()) {
    notes.Add("the " + Count(in.size() - pos, "byte after its cells is", "bytes after its cells are") + " left out");
  }
  picture.ice = (flags & XBinNonBlink) != 0;
  picture.palette = palette;
  picture.font = font;
  return picture;
}

std::vector<Byte> WriteXBin(const TextPicture& picture) {
  std::vector<Byte> out = {'X', 'B', 'I', 'N', 0x1A};
  out.push_back(static_cast<Byte>(picture.width & 0xFF));
  out.push_back(static_cast<Byte>(picture.width >> 8));
  out.push_back(static_cast<Byte>(picture.height & 0xFF));
  out.push_back(static_cast<Byte>(picture.height >> 8));
  const Font* font = picture.font.get();
  out.push_back(static_cast<Byte>(font ? font->height : 16));
  out.push_back(static_cast<Byte>((picture.ice ? XBinNonBlink : 0) | (picture.palette ? XBinPalette : 0) |
                                  (font ? XBinFont : 0) | (font && font->glyphs == 512 ? XBin512 : 0)));
  if (picture.palette) {
    for (const pc::Rgb& c : *picture.palette) out.insert(out.end(), {static_cast<Byte>(c.r >> 2), static_cast<Byte>(c.g >> 2), static_cast<Byte>(c.b >> 2)});
  }
  if (font) out.insert(out.end(), font->rows.begin(), font->rows.end());
  const std::vector<Byte> cells = PageBytes(picture);
  out.insert(out.end(), cells.begin(), cells.end());
  return out;
}

}  // namespace gyfconv
