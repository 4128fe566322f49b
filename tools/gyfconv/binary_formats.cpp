/*
 * Reads pictures stored as character and attribute pairs, and writes XBin. The readers settle the
 * width first, check sizes against the input and MaxCells, and only then build cells; bytes that
 * do not fit are left out with a note, while missing ones are mostly an InputError. CellsOfPage,
 * PaletteFrom6Bit and FontFrom are shared with other readers, and the last two return nothing for
 * the VGA's own palette or font, so that a picture carries only what differs. For the XBin writer,
 * XBinRuns codes the cells by rules that DecodeXBinRuns can undo.
 */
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
  // Counts the last row as full, since the picture will hold it whole: 170 cells at width 80 make
  // 3 rows, or 240 cells.
  if ((cells + w - 1) / w * w > MaxCells) throw InputError(CellsTooMany(w, (cells + w - 1) / w));
  // Passing cells * 2 rather than the data's size keeps a lone last byte out.
  TextPicture picture = PictureFromPage(data.data(), cells * 2, width);
  if (data.size() % 2 != 0) {
    notes.Add("its last byte is a character without an attribute: left out");
  }
  if (cells % w != 0) {
    notes.Add("its last row holds " + Count(cells % w, "cell", "cells") + " of " + std::to_string(w) +
              ": the rest are blanks");
    // The input has no bytes for these cells, so they are set here, from the first cell after the
    // data to the end of the last row.
    for (std::size_t i = cells; i < picture.cells.size(); ++i) picture.cells[i] = BlankCell;
  }
  return picture;
}

// Needs 48 bytes, three for each colour; the top two bits of each are ignored.
std::optional<Palette> PaletteFrom6Bit(std::span<const Byte> rgb6) {
  Palette palette;
  bool vga = true;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // 6-bit DAC values to 8 bits as the VGA's own palette has them (2Ah is AAh).
    const auto eight = [&](std::size_t k) { return static_cast<Byte>(((rgb6[i * 3 + k] & 0x3F) << 2) | ((rgb6[i * 3 + k] & 0x3F) >> 4)); };
    palette[i] = {eight(0), eight(1), eight(2)};
    const pc::Rgb& c = pc::VgaPalette[i];
    // One differing component is enough to make the whole palette the picture's own.
    vga = vga && palette[i].r == c.r && palette[i].g == c.g && palette[i].b == c.b;
  }
  if (vga) return std::nullopt;
  return palette;
}

// The caller must pass height * glyphs bytes, one byte for each glyph row; they are copied, so the
// input may go away.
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
      // Glyph ch begins at ch * 16; the loop ends at the first glyph that differs.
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
  // Every byte of the coded cells is taken through here, so input that ends early fails with the
  // count of cells done.
  const auto next = [&]() -> Byte {
    if (pos >= in.size()) {
      throw InputError("its cells end after " + std::to_string(filled) + " of " + std::to_string(total));
    }
    return in[pos++];
  };
  while (filled < total) {
    const Byte head = next();
    // The stored length is one less than the run, so a run has 1 to 64 cells. A head of C4h is
    // kind 3 with 4 + 1 = 5 equal cells.
    const std::size_t run = (head & 0x3F) + 1u;
    // Checked before any cell is written, as the loop below indexes the cells without a test. A
    // run may cross the end of a row here, though XBinRuns writes none that does.
    if (run > total - filled) throw InputError("a run of its coded cells goes past the last cell");
    const int kind = head >> 6;
    // Kind 1 shares the character, kind 2 the attribute, kind 3 both and kind 0 neither. Shared
    // bytes stand once, straight after the head.
    const Byte ch = (kind == 1 || kind == 3) ? next() : 0;
    const Byte attr = (kind == 2 || kind == 3) ? next() : 0;
    for (std::size_t i = 0; i < run; ++i) {
      TextCell& cell = picture.cells[filled];
      // The character must be read before the attribute, since for kind 0 both come from the input
      // in that order.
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
    // 4000 bytes are 25 rows of 80 but 12 and a half of 160, so they are read at 80. 8000 bytes
    // fit both, and 160 is taken with a note. A size that fits neither is also read at 160, where
    // CellsOfPage notes what is left over.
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
  // Width and height are at most 65535 each, so the product is taken in size_t and checked before
  // the picture is allocated.
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > MaxCells) {
    throw InputError(CellsTooMany(static_cast<std::size_t>(width), static_cast<std::size_t>(height)));
  }
  // From here pos moves over the parts in their fixed order: palette, font, cells. Each part
  // checks what remains before it is read.
  std::size_t pos = XBinHeaderBytes;
  std::optional<Palette> palette;
  std::shared_ptr<const Font> font;
  if (flags & XBinPalette) {
    if (in.size() - pos < 48) throw InputError("it ends inside its palette");
    palette = PaletteFrom6Bit(in.subspan(pos, 48));
    pos += 48;
  }
  if (flags & XBinFont) {
    // The height is checked only when a font follows, so the header's value is otherwise ignored.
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

namespace {

// XBin's run-length coding of the cells, row by row (no run crosses a row's
// end, as the format's first writers had it): runs of equal cells, of one
// character or one attribute where they save bytes, and plain pairs between.
std::vector<Byte> XBinRuns(const TextPicture& picture) {
  std::vector<Byte> out;
  out.reserve(picture.cells.size());
  // The head byte has six bits for the length less one, which ends at 63.
  constexpr std::size_t MaxRun = 64;
  const std::size_t width = static_cast<std::size_t>(picture.width);
  for (std::size_t start = 0; start < picture.cells.size(); start += width) {
    const TextCell* row = &picture.cells[start];
    // Length of the run that starts at `at`, at least 1, where each cell is compared with the
    // first one. It stops at the row's end and at MaxRun.
    const auto runOf = [&](std::size_t at, auto same) {
      std::size_t n = 1;
      while (at + n < width && n < MaxRun && same(row[at], row[at + n])) ++n;
      return n;
    };
    const auto equal = [&](std::size_t at) { return runOf(at, [](TextCell a, TextCell b) { return a == b; }); };
    const auto chars = [&](std::size_t at) { return runOf(at, [](TextCell a, TextCell b) { return a.ch == b.ch; }); };
    const auto attrs = [&](std::size_t at) { return runOf(at, [](TextCell a, TextCell b) { return a.attr == b.attr; }); };
    // Where a coded run pays: two equal cells (3 bytes for 4), three of one
    // character or attribute (5 for 6).
    const auto runStarts = [&](std::size_t at) { return equal(at) >= 2 || chars(at) >= 3 || attrs(at) >= 3; };
    for (std::size_t at = 0; at < width;) {
      if (const std::size_t n = equal(at); n >= 2) {
        out.insert(out.end(), {static_cast<Byte>(0xC0 | (n - 1)), row[at].ch, row[at].attr});
        at += n;
        continue;
      }
      const std::size_t byChar = chars(at), byAttr = attrs(at);
      if (std::max(byChar, byAttr) >= 3) {
        // On a tie the character is shared. Three cells of one character with attributes 1, 2 and
        // 3 become 42h, the character, 1, 2, 3.
        const bool charRun = byChar >= byAttr;
        // The run stops where equal cells would code better.
        std::size_t n = 1;
        while (n < (charRun ? byChar : byAttr) && equal(at + n) < 3) ++n;
        out.push_back(static_cast<Byte>((charRun ? 0x40 : 0x80) | (n - 1)));
        out.push_back(charRun ? row[at].ch : row[at].attr);
        for (std::size_t i = 0; i < n; ++i) out.push_back(charRun ? row[at + i].attr : row[at + i].ch);
        at += n;
        continue;
      }
      // Plain pairs go on until a cell where a coded run would start. The first cell needs no
      // test, as the branches above have already turned it down.
      std::size_t n = 1;
      while (at + n < width && n < MaxRun && !runStarts(at + n)) ++n;
      out.push_back(static_cast<Byte>(n - 1));
      for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), {row[at + i].ch, row[at + i].attr});
      at += n;
    }
  }
  return out;
}

}  // namespace

std::vector<Byte> WriteXBin(const TextPicture& picture) {
  std::vector<Byte> out = {'X', 'B', 'I', 'N', 0x1A};
  out.push_back(static_cast<Byte>(picture.width & 0xFF));
  out.push_back(static_cast<Byte>(picture.width >> 8));
  out.push_back(static_cast<Byte>(picture.height & 0xFF));
  out.push_back(static_cast<Byte>(picture.height >> 8));
  const Font* font = picture.font.get();
  out.push_back(static_cast<Byte>(font ? font->height : 16));
  // The cells are coded before the flags are written, because the flag byte must say whether the
  // coding is used.
  std::vector<Byte> cells = XBinRuns(picture);
  // On equal size the plain cells are written.
  const bool coded = cells.size() < picture.cells.size() * 2;
  if (!coded) cells = PageBytes(picture);
  out.push_back(static_cast<Byte>((picture.ice ? XBinNonBlink : 0) | (picture.palette ? XBinPalette : 0) |
                                  (font ? XBinFont : 0) | (font && font->glyphs == 512 ? XBin512 : 0) |
                                  (coded ? XBinCompressed : 0)));
  if (picture.palette) {
    // Dropping the low two bits undoes PaletteFrom6Bit: AAh goes back to 2Ah.
    for (const pc::Rgb& c : *picture.palette) out.insert(out.end(), {static_cast<Byte>(c.r >> 2), static_cast<Byte>(c.g >> 2), static_cast<Byte>(c.b >> 2)});
  }
  if (font) out.insert(out.end(), font->rows.begin(), font->rows.end());
  out.insert(out.end(), cells.begin(), cells.end());
  return out;
}

}  // namespace gyfconv
