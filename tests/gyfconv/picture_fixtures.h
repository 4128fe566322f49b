// Pictures and byte strings the converter's tests build their cases from.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vga_palette.h"
#include "tools/gyfconv/text_picture.h"

namespace gyfconv::testing {

// 80x25 cells with every character and every attribute.
inline TextPicture EveryCell() {
  TextPicture p(ScreenCols, ScreenRows);
  for (std::size_t i = 0; i < p.cells.size(); ++i) {
    p.cells[i] = {static_cast<Byte>(i & 0xFF), static_cast<Byte>((i * 7 + i / 256) & 0xFF)};
  }
  return p;
}

inline std::vector<Byte> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string Text(const std::vector<Byte>& bytes) { return {bytes.begin(), bytes.end()}; }

inline std::size_t Occurrences(const std::vector<Byte>& bytes, std::string_view what) {
  const std::string text = Text(bytes);
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Files of the formats gyfconv reads but does not write, made from cells.
// A palette whose colours are the VGA's in another order, in 6-bit DAC values.
inline std::vector<Byte> ShuffledPalette6() {
  static const Byte Vga6[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                   {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  std::vector<Byte> out;
  for (int i = 0; i < 16; ++i) out.insert(out.end(), Vga6[15 - i], Vga6[15 - i] + 3);
  return out;
}

// A font whose every glyph is its character code in each row.
inline std::vector<Byte> CodeFont(int height) {
  std::vector<Byte> rows;
  for (int ch = 0; ch < 256; ++ch) rows.insert(rows.end(), static_cast<std::size_t>(height), static_cast<Byte>(ch));
  return rows;
}

// ArtWorx: version, 64 EGA colours (the 16 at their EGA places), font, 80-column cells.
inline std::vector<Byte> AdfFile(const TextPicture& p, const std::vector<Byte>& palette6, const std::vector<Byte>& font) {
  static constexpr int EgaEntries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  std::vector<Byte> out = {1};
  std::vector<Byte> ega(192, 0);
  for (int i = 0; i < 16; ++i) std::copy_n(palette6.begin() + 3 * i, 3, ega.begin() + 3 * EgaEntries[i]);
  out.insert(out.end(), ega.begin(), ega.end());
  out.insert(out.end(), font.begin(), font.end());
  const std::vector<Byte> cells = PageBytes(p);
  out.insert(out.end(), cells.begin(), cells.end());
  return out;
}

// iCE Draw 1.4: the header, the cells with runs of four and more coded (and
// every cell of character 01h, as iCE Draw codes them), font, palette.
inline std::vector<Byte> IdfFile(const TextPicture& p, const std::vector<Byte>& font, const std::vector<Byte>& palette6) {
  std::vector<Byte> out = {0x04, '1', '.', '4', 0, 0, 0, 0};
  const int right = p.width - 1, bottom = p.height - 1;
  out.insert(out.end(), {static_cast<Byte>(right), static_cast<Byte>(right >> 8), static_cast<Byte>(bottom),
                         static_cast<Byte>(bottom >> 8)});
  for (std::size_t i = 0; i < p.cells.size();) {
    std::size_t run = 1;
    while (i + run < p.cells.size() && p.cells[i + run] == p.cells[i] && run < 65535) ++run;
    if (run >= 4 || p.cells[i].ch == 1) {
      out.insert(out.end(), {1, 0, static_cast<Byte>(run), static_cast<Byte>(run >> 8)});
    } else {
      run = 1;
    }
    out.insert(out.end(), {p.cells[i].ch, p.cells[i].attr});
    i += run;
  }
  out.insert(out.end(), font.begin(), font.end());
  out.insert(out.end(), palette6.begin(), palette6.end());
  return out;
}

// TundraDraw: the header, then each cell with its colours as 24-bit values,
// given again only where they change (the codes 2, 4 and 6 also carry the
// characters that would be codes themselves).
inline std::vector<Byte> TndFile(const TextPicture& p) {
  std::vector<Byte> out = {0x18, 'T', 'U', 'N', 'D', 'R', 'A', '2', '4'};
  const Palette palette = p.palette.value_or(pc::VgaPalette);
  const auto rgb = [&](int colour) {
    const pc::Rgb& c = palette[static_cast<std::size_t>(colour)];
    return std::vector<Byte>{0, c.r, c.g, c.b};
  };
  int ink = 7, paper = 0;
  for (const TextCell& cell : p.cells) {
    const int wantInk = cell.attr & 0x0F, wantPaper = (cell.attr >> 4) & 0x0F;  // bit 7: a bright background
    const bool code = cell.ch == 1 || cell.ch == 2 || cell.ch == 4 || cell.ch == 6 || cell.ch == 0x1A;
    const Byte op = static_cast<Byte>((wantInk != ink ? 2 : 0) | (wantPaper != paper ? 4 : 0));
    if (op == 0 && !code) {
      out.push_back(cell.ch);
      continue;
    }
    out.push_back(op == 0 ? Byte{2} : op);
    out.push_back(cell.ch);
    if (op == 0 || (op & 2)) {
      const std::vector<Byte> c = rgb(wantInk);
      out.insert(out.end(), c.begin(), c.end());
    }
    if (op & 4) {
      const std::vector<Byte> c = rgb(wantPaper);
      out.insert(out.end(), c.begin(), c.end());
    }
    ink = wantInk, paper = wantPaper;
  }
  return out;
}

// PCBoard: @X and the attribute in hex where it changes; rows wrap by
// themselves at 80 columns. Characters that are controls there (CR, LF, 1Ah)
// and '@', which could begin a code, become blanks.
inline std::vector<Byte> PcbFile(const TextPicture& p) {
  std::vector<Byte> out;
  static const char Hex[] = "0123456789ABCDEF";
  int attr = -1;
  for (const TextCell& cell : p.cells) {
    if (cell.attr != attr) {
      out.insert(out.end(), {'@', 'X', static_cast<Byte>(Hex[cell.attr >> 4]), static_cast<Byte>(Hex[cell.attr & 15])});
      attr = cell.attr;
    }
    const bool control = cell.ch == '\r' || cell.ch == '\n' || cell.ch == 0x1A || cell.ch == '@';
    out.push_back(control ? Byte{' '} : cell.ch);
  }
  return out;
}

}  // namespace gyfconv::testing
