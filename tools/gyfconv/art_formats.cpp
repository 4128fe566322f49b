/*
 * Turns four text-art formats into a TextPicture and throws InputError where the input lacks what
 * its format needs. ReadAdf finds its cells as plain pairs and hands them to CellsOfPage, while
 * the other three readers write glyph by glyph through a Page, which keeps the position, wraps and
 * grows. Each of these three reads up to its end or stop code and then calls Take once, which
 * refuses a page nothing was written on. Font, palette and the bright-background flag are set on
 * the picture after that.
 */
#include "tools/gyfconv/art_formats.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/gyfconv/ansi_colours.h"
#include "tools/gyfconv/binary_formats.h"

namespace gyfconv {
namespace {

// A page that text is written onto as a screen takes it: a glyph in the last
// column wraps at once, and the page grows downwards as far as gyfconv takes.
class Page {
 public:
  // `left`: the column a wrapped row starts in.
  explicit Page(int width, int left = 0)
      : picture_(width, 0), maxRows_(static_cast<int>(MaxCells / static_cast<std::size_t>(width))), left_(left) {}

  // Only writing adds rows, so line ends and moves after the last glyph leave the height alone.
  // The wrap follows the write at once: at width 80 a glyph in column 79 leaves the position at
  // the next row's start, and an LF after it moves down once more.
  void Put(Byte ch, Byte attr, CellRgb rgb = {}) {
    // The position may stand at maxRows_, one past the last row allowed; only a glyph written
    // there fails.
    if (row_ >= maxRows_) throw InputError("it grows past " + std::to_string(maxRows_) + " rows, more than gyfconv takes");
    picture_.EnsureRows(row_ + 1);
    const std::size_t at = static_cast<std::size_t>(row_) * static_cast<std::size_t>(picture_.width) + static_cast<std::size_t>(col_);
    picture_.cells[at] = {ch, attr};
    picture_.SetRgb(at, rgb);
    if (++col_ == picture_.width) NewLine();
  }
  // Stopping at maxRows_ keeps endless line ends from overflowing the row, and Put still refuses
  // the next glyph.
  void NewLine() { col_ = left_, row_ = std::min(row_ + 1, maxRows_); }
  void CarriageReturn() { col_ = 0; }
  // Takes long long so that callers can pass raw 32-bit values or a column of -1: both are clamped
  // before they are narrowed to int.
  void MoveTo(long long col, long long row) {
    col_ = static_cast<int>(std::clamp<long long>(col, 0, picture_.width - 1));
    row_ = static_cast<int>(std::clamp<long long>(row, 0, maxRows_));
  }
  void Home() { col_ = row_ = 0; }
  int row() const { return row_; }
  TextPicture Take() {
    if (picture_.height == 0) throw InputError("it writes no cell");
    return std::move(picture_);
  }
  TextPicture& picture() { return picture_; }

 private:
  TextPicture picture_;
  const int maxRows_;
  const int left_;
  int col_ = 0, row_ = 0;
};

}  // namespace

TextPicture ReadAdf(std::span<const Byte> in, Notes& notes) {
  const std::size_t head = 1 + AdfPaletteBytes + AdfFontBytes;
  // The fixed offsets below rely on this check; the 2 is the first cell's character and attribute.
  if (in.size() < head + 2) throw InputError("it is no ArtWorx picture: it ends before its palette, font and first cell");
  // The 16 colours are entries of the EGA's 64, as its default palette has them.
  static constexpr int EgaEntries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  Byte rgb6[48];
  // The file's 64 entries of 3 bytes follow one leading byte, so colour 6, entry 20, is read at 1
  // + 60 = 61.
  for (int i = 0; i < 16; ++i) std::memcpy(rgb6 + 3 * i, in.data() + 1 + 3 * EgaEntries[i], 3);
  TextPicture picture = CellsOfPage(in.subspan(head), ScreenCols, notes);
  picture.palette = PaletteFrom6Bit(rgb6);
  picture.font = FontFrom(in.subspan(1 + AdfPaletteBytes, AdfFontBytes), 16, 256);
  picture.ice = true;  // ArtWorx draws bit 7 as a bright background
  return picture;
}

TextPicture ReadIdf(std::span<const Byte> in, Notes&) {
  if (in.size() < IdfHeaderBytes + IdfFontBytes + IdfPaletteBytes ||
      (std::memcmp(in.data(), "\x04" "1.4", 4) != 0 && std::memcmp(in.data(), "\x04" "1.3", 4) != 0)) {
    throw InputError("it is no iCE Draw picture: it does not begin with 04h and \"1.3\" or \"1.4\", or has no room for "
                     "its font and palette");
  }
  const auto word = [&](std::size_t at) { return in[at] | (in[at + 1] << 8); };
  const int left = word(4), right = word(8);
  if (right < left) throw InputError("its header gives a right edge left of its left edge");
  // The right edge is itself a column, hence the 1. Edges of 10 and 69 give a page 70 wide whose
  // wrapped rows start in column 10.
  Page page(right + 1, left);
  page.MoveTo(left, word(6));
  // Font and palette are located from the end of the input; the size check above keeps this at or
  // past the header.
  const std::size_t end = in.size() - IdfFontBytes - IdfPaletteBytes;
  // Cells are pairs; the pair 01h 00h begins a run: a count, then the cell.
  for (std::size_t pos = IdfHeaderBytes; pos + 1 < end;) {
    Byte ch = in[pos], attr = in[pos + 1];
    pos += 2;
    std::size_t run = 1;
    // A single cell of 01h 00h must therefore be coded as a run as well. The bytes 01 00 03 00 41
    // 07 write 41h with attribute 07h three times, and a count of 0 writes nothing.
    if (ch == 1 && attr == 0) {
      // A run cut short by the font is dropped, and the cells before it stand.
      if (pos + 3 >= end) break;
      run = word(pos);
      ch = in[pos + 2], attr = in[pos + 3];
      pos += 4;
    }
    for (; run > 0; --run) page.Put(ch, attr);
  }
  TextPicture picture = page.Take();
  picture.font = FontFrom(in.subspan(end, IdfFontBytes), 16, 256);
  picture.palette = PaletteFrom6Bit(in.subspan(end + IdfFontBytes, IdfPaletteBytes));
  picture.ice = true;  // iCE Draw's own colours
  return picture;
}

TextPicture ReadTnd(std::span<const Byte> in, const SauceLayout& layout, Notes&) {
  if (in.size() < 9 || std::memcmp(in.data(), "\x18TUNDRA24", 9) != 0) {
    throw InputError("it is no TundraDraw picture: it does not begin with 18h and \"TUNDRA24\"");
  }
  Page page(layout.columns.value_or(ScreenCols));
  Rgb24 ink = PackRgb(pc::VgaPalette[7]), paper = PackRgb(pc::VgaPalette[0]);
  // Expects pos just past the code byte, hence the pos - 1 in the message.
  const auto need = [&](std::size_t pos, std::size_t bytes) {
    if (in.size() - pos < bytes) throw InputError("it ends inside the code at byte " + std::to_string(pos - 1));
  };
  // A colour takes four bytes: the first is passed over, then come red, green and blue.
  const auto colour = [&](std::size_t pos) { return PackRgb(in[pos + 1], in[pos + 2], in[pos + 3]); };
  const auto nearest = [](Rgb24 c, bool& exact) {
    return NearestVgaColour(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF), exact);
  };
  for (std::size_t pos = 9; pos < in.size();) {
    const Byte op = in[pos++];
    if (op == 0x1A) break;
    if (op == 1) {
      need(pos, 8);
      const auto be = [&](std::size_t at) {
        return (static_cast<long long>(in[at]) << 24) | (in[at + 1] << 16) | (in[at + 2] << 8) | in[at + 3];
      };
      // The file gives the row before the column.
      page.MoveTo(be(pos + 4), be(pos));
      pos += 8;
      continue;
    }
    Byte ch = op;
    if (op == 2 || op == 4 || op == 6) {
      // Code 6 needs 1 + 4 + 4 = 9 bytes: the character, the ink, then the paper. Colours stay in
      // force for later glyphs until a code changes them.
      need(pos, 1 + ((op & 2) ? 4 : 0) + ((op & 4) ? 4 : 0));
      ch = in[pos++];
      if (op & 2) ink = colour(pos), pos += 4;
      if (op & 4) paper = colour(pos), pos += 4;
    }
    bool inkExact = false, paperExact = false;
    const int inkColour = nearest(ink, inkExact), paperColour = nearest(paper, paperExact);
    // The nearest of the 16 in the attribute, bit 7 a bright background.
    const Byte attr = static_cast<Byte>(inkColour | ((paperColour & 7) << 4) | ((paperColour & 8) ? 0x80 : 0));
    // A colour that is exactly one of the 16 is left to the attribute; only the others are kept in
    // 24 bits.
    page.Put(ch, attr, {inkExact ? NoRgb : ink, paperExact ? NoRgb : paper});
  }
  TextPicture picture = page.Take();
  picture.ice = true;
  return picture;
}

TextPicture ReadPcb(std::span<const Byte> in, const SauceLayout& layout, Notes&) {
  Page page(layout.columns.value_or(ScreenCols));
  Byte attr = 0x07;
  const auto hex = [](Byte c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  const auto startsWith = [&](std::size_t pos, const char* text) {
    const std::size_t n = std::strlen(text);
    return in.size() - pos >= n && std::memcmp(in.data() + pos, text, n) == 0;
  };
  for (std::size_t pos = 0; pos < in.size();) {
    const Byte b = in[pos];
    if (b == 0x1A) break;
    // Both digits must be hex, or the @ is drawn as a glyph. @X1F sets attribute 1Fh.
    if (b == '@' && pos + 3 < in.size() && (in[pos + 1] == 'X' || in[pos + 1] == 'x') && hex(in[pos + 2]) >= 0 &&
        hex(in[pos + 3]) >= 0) {
      attr = static_cast<Byte>((hex(in[pos + 2]) << 4) | hex(in[pos + 3]));
      pos += 4;
      continue;
    }
    if (startsWith(pos, "@CLS@")) {
      // Blanks the cells but keeps the rows already there, and the attribute stays as it was.
      for (TextCell& cell : page.picture().cells) cell = BlankCell;
      page.Home();
      pos += 5;
      continue;
    }
    if (startsWith(pos, "@POS:")) {
      // Takes one to four digits and a closing @, else the text is drawn as it stands. Columns
      // count from 1, so @POS:41@ moves to col_ 40, and 0 is clamped to the first column.
      std::size_t end = pos + 5;
      long long column = 0;
      while (end < in.size() && end < pos + 9 && in[end] >= '0' && in[end] <= '9') column = column * 10 + (in[end++] - '0');
      if (end < in.size() && in[end] == '@' && end > pos + 5) {
        page.MoveTo(column - 1, page.row());
        pos = end + 1;
        continue;
      }
    }
    switch (b) {
      case '\r': page.CarriageReturn(); break;
      case '\n': page.NewLine(); break;
      default: page.Put(b, attr); break;
    }
    ++pos;
  }
  TextPicture picture = page.Take();
  picture.ice = layout.ice;
  return picture;
}

}  // namespace gyfconv
