// The VGA fonts, palette and screen renderer.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "platform/vga_font.h"
#include "platform/vga_palette.h"
#include "platform/vga_render.h"

namespace {

using pc::RenderOptions;
using pc::VgaGlyph8x16;
using pc::VgaGlyph8x8;

template <class Glyph>
int Pixels(const Glyph& g) {
  int n = 0;
  // std::popcount takes only unsigned integer types, so each row is widened to unsigned first. The
  // row 18h, for example, adds 2 to the sum.
  for (auto row : g) n += std::popcount(static_cast<unsigned>(row));
  return n;
}

TEST(VgaFont, BlanksBlocksAndShades) {
  for (auto& g : VgaGlyph8x16(0xDB)) EXPECT_EQ(g, 0xFF);
  for (auto& g : VgaGlyph8x8(0xDB)) EXPECT_EQ(g, 0xFF);
  for (Byte blank : {Byte{0x00}, Byte{0x20}, Byte{0xFF}}) {
    EXPECT_EQ(Pixels(VgaGlyph8x16(blank)), 0) << int{blank};
    EXPECT_EQ(Pixels(VgaGlyph8x8(blank)), 0) << int{blank};
  }
  // The shades are held to their order alone: each must light strictly more dots than the one
  // before, whatever its exact pattern is.
  EXPECT_LT(Pixels(VgaGlyph8x16(0xB0)), Pixels(VgaGlyph8x16(0xB1)));
  EXPECT_LT(Pixels(VgaGlyph8x16(0xB1)), Pixels(VgaGlyph8x16(0xB2)));
  EXPECT_LT(Pixels(VgaGlyph8x8(0xB0)), Pixels(VgaGlyph8x8(0xB1)));
  EXPECT_LT(Pixels(VgaGlyph8x8(0xB1)), Pixels(VgaGlyph8x8(0xB2)));
  EXPECT_GT(Pixels(VgaGlyph8x8('A')), 10);
  EXPECT_EQ(VgaGlyph8x8(0xDF)[0], 0xFF);  // upper half block
  EXPECT_EQ(VgaGlyph8x8(0xDF)[7], 0x00);
}

// Every code but the three blanks has a glyph of its own: a code mapped to the
// wrong Unicode entry, or left out, shows up as a duplicate or an empty cell.
TEST(VgaFont, EveryCodeHasItsOwnGlyph) {
  std::map<pc::Glyph8x16, int> seen16;
  std::map<pc::Glyph8x8, int> seen8;
  // The loop stops at 254, which leaves out FFh as well as 00h. The blanks have to be skipped
  // because their equal, empty bitmaps would count as duplicates of one another.
  for (int c = 1; c < 255; ++c) {
    if (c == 0x20) continue;
    const auto ch = static_cast<Byte>(c);
    EXPECT_GT(Pixels(VgaGlyph8x16(ch)), 0) << std::hex << c;
    EXPECT_GT(Pixels(VgaGlyph8x8(ch)), 0) << std::hex << c;
    // emplace does not overwrite: when the bitmap is already a key, it returns the older entry, so
    // the message can name the code that had this glyph first.
    auto [at16, new16] = seen16.emplace(VgaGlyph8x16(ch), c);
    EXPECT_TRUE(new16) << std::hex << c << " looks like " << at16->second;
    auto [at8, new8] = seen8.emplace(VgaGlyph8x8(ch), c);
    EXPECT_TRUE(new8) << std::hex << c << " looks like " << at8->second;
  }
}

// Box drawing reaches the cell edges so that lines join: C4h has a full
// scan line, B3h a column lit on every line, C5h both.
TEST(VgaFont, LineDrawingReachesTheEdges) {
  const auto fullRow = [](const auto& g) {
    for (auto r : g) if (r == 0xFF) return true;
    return false;
  };
  const auto fullColumn = [](const auto& g) {
    // A bit survives the AND only if it is set on every line. Rows that are all 18h leave 18h,
    // while a single row without those bits leaves 0 and shows a gap in the line.
    unsigned all = 0xFF;
    for (auto r : g) all &= r;
    return all != 0;
  };
  for (Byte ch : {Byte{0xC4}, Byte{0xC5}, Byte{0xCD}}) {
    EXPECT_TRUE(fullRow(VgaGlyph8x16(ch))) << int{ch};
    EXPECT_TRUE(fullRow(VgaGlyph8x8(ch))) << int{ch};
  }
  for (Byte ch : {Byte{0xB3}, Byte{0xC5}, Byte{0xBA}}) {
    EXPECT_TRUE(fullColumn(VgaGlyph8x16(ch))) << int{ch};
    EXPECT_TRUE(fullColumn(VgaGlyph8x8(ch))) << int{ch};
  }
}

TEST(VgaPalette, StandardColours) {
  EXPECT_EQ(pc::VgaPalette[0].Packed(), 0x000000u);
  EXPECT_EQ(pc::VgaPalette[1].Packed(), 0x0000AAu);
  // Entry 6 breaks the pattern of the dark colours: its green is 55h and not AAh, which makes it
  // brown instead of dark yellow.
  EXPECT_EQ(pc::VgaPalette[6].Packed(), 0xAA5500u);
  EXPECT_EQ(pc::VgaPalette[7].Packed(), 0xAAAAAAu);
  EXPECT_EQ(pc::VgaPalette[8].Packed(), 0x555555u);
  EXPECT_EQ(pc::VgaPalette[14].Packed(), 0xFFFF55u);
  EXPECT_EQ(pc::VgaPalette[15].Packed(), 0xFFFFFFu);
}

// Tests fill the page with Put or the framebuffer directly, set the view and the options, and call
// Draw. Cell then turns a drawn cell into text to compare with Glyph, which is made from the font
// alone. A change shows only after another Draw, as At and Cell read the last frame.
class Render : public testing::Test {
 protected:
  // The view keeps raw pointers into these two vectors, so they must not be resized once the
  // constructor has run.
  std::vector<Byte> page = std::vector<Byte>(pc::TextPageBytes);
  std::vector<Byte> framebuffer = std::vector<Byte>(pc::GraphWidth * pc::GraphHeight);
  pc::DisplayView view;
  RenderOptions options;
  pc::VgaRenderer renderer;
  std::vector<std::uint32_t> pixels;
  int width = 0;

  Render() {
    // A cell is two bytes, character then attribute. Attribute 07h is foreground 7 on background
    // 0, which is what an untouched cell is expected to show.
    for (int i = 0; i < pc::TextPageBytes; i += 2) page[i] = ' ', page[i + 1] = 0x07;
    view.text = page.data();
    view.framebuffer = framebuffer.data();
    view.cursorVisible = false;
  }
  void Put(int col, int row, Byte ch, Byte attr) {
    // Rows hold 80 cells of two bytes: cell (79, 24) is (24 * 80 + 79) * 2 = 3998, with its
    // attribute at 3999. Nothing checks the range here.
    page[(row * 80 + col) * 2] = ch;
    page[(row * 80 + col) * 2 + 1] = attr;
  }
  void Draw() {
    // The size is asked for at each draw because nineDot and graphics change it between draws. At
    // needs the width of the frame that was drawn last.
    pc::FrameSize size = pc::RenderSize(view, options);
    width = size.width;
    // Clearing to 0 removes the last frame. It also exposes a pixel the renderer skips: 0 has no
    // alpha, so it equals no C() colour and Cell prints it as '?'.
    pixels.assign(static_cast<std::size_t>(size.width) * size.height, 0);
    renderer.Render(view, options, pixels.data(), static_cast<std::size_t>(size.width));
  }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Packed() leaves the top byte 0, so the opaque alpha is added here: C(6) is FFAA5500h.
  static std::uint32_t C(int n) { return 0xFF000000u | pc::VgaPalette[static_cast<std::size_t>(n)].Packed(); }
  // The cell's pixels as '#' (foreground `fg`), '.' (background `bg`) or '?'.
  std::string Cell(int col, int row, int fg, int bg, int cellWidth = 8) const {
    std::string out;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < cellWidth; ++x) {
        std::uint32_t p = At(col * cellWidth + x, row * 16 + y);
        // Glyph never yields '?', so one pixel of a third colour is enough to fail a comparison.
        // The foreground is tested first; with fg equal to bg a cell would read as all '#'.
        out += p == C(fg) ? '#' : p == C(bg) ? '.' : '?';
      }
      out += '\n';
    }
    return out;
  }
  static std::string Glyph(Byte ch, bool ninthRepeats = false, int cellWidth = 8) {
    std::string out;
    for (auto bits : VgaGlyph8x16(ch)) {
      // Bit 7 is the leftmost dot. A row of 81h gives "#......#", and at nine dots "#......##"
      // with the repeat or "#......#." without it.
      for (int x = 0; x < 8; ++x) out += (bits & (0x80 >> x)) ? '#' : '.';
      if (cellWidth == 9) out += (ninthRepeats && (bits & 1)) ? '#' : '.';
      out += '\n';
    }
    return out;
  }
};

TEST_F(Render, SizesOfTheModes) {
  EXPECT_EQ(pc::RenderSize(view, options), (pc::FrameSize{640, 400}));
  options.nineDot = true;
  EXPECT_EQ(pc::RenderSize(view, options), (pc::FrameSize{720, 400}));
  // nineDot is still set here, so this also shows that graphics mode ignores it.
  view.graphics = true;
  EXPECT_EQ(pc::RenderSize(view, options), (pc::FrameSize{640, 480}));
}

TEST_F(Render, CellShowsGlyphInForegroundOnBackground) {
  // The low four bits are the foreground and the bits above them the background: 1Eh is 14 on 1,
  // the numbers given to Cell below.
  Put(3, 2, 'A', 0x1E);  // yellow on blue
  Put(79, 24, 0xB1, 0x4F);  // white on red, the last cell
  Draw();
  EXPECT_EQ(Cell(3, 2, 14, 1), Glyph('A'));
  EXPECT_EQ(Cell(79, 24, 15, 4), Glyph(0xB1));
  // The neighbour to the right must be untouched, so the glyph and its colours stay inside their
  // own cell.
  EXPECT_EQ(Cell(4, 2, 7, 0), Glyph(' '));
}

TEST_F(Render, NinthColumnRepeatsOnlyForLineDrawing) {
  options.nineDot = true;
  Put(0, 0, 0xC4, 0x07);  // ─ : the line runs on through the ninth dot
  Put(1, 0, 0xB1, 0x07);  // ▒ : its eighth column is lit, the ninth stays dark
  Put(2, 0, 0x41, 0x07);
  Put(3, 0, 0xDB, 0x07);  // █
  Draw();
  EXPECT_EQ(Cell(0, 0, 7, 0, 9), Glyph(0xC4, true, 9));
  EXPECT_EQ(Cell(1, 0, 7, 0, 9), Glyph(0xB1, false, 9));
  EXPECT_EQ(Cell(2, 0, 7, 0, 9), Glyph(0x41, false, 9));
  // Spelled out by hand, so that this case does not lean on Glyph's own handling of the ninth dot.
  std::string solid;
  for (int line = 0; line < 16; ++line) solid += "#########\n";
  EXPECT_EQ(Cell(3, 0, 7, 0, 9), solid);
  // If C4h had no lit eighth column, both strings would be equal and the first check would pass
  // with or without the repeat.
  EXPECT_NE(Glyph(0xC4, true, 9), Glyph(0xC4, false, 9));  // the first case shows the rule
}

TEST_F(Render, BlinkPhasesAndTheBackgroundBits) {
  Put(0, 0, 'X', 0x9E);  // blinking yellow on blue
  Put(1, 0, 'X', 0xF0);  // blinking black on light grey: bit 7 is no bright background
  Draw();
  EXPECT_EQ(Cell(0, 0, 14, 1), Glyph('X'));
  EXPECT_EQ(Cell(1, 0, 0, 7), Glyph('X'));
  options.blinkOn = false;
  Draw();
  EXPECT_EQ(Cell(0, 0, 14, 1), Glyph(' '));
  EXPECT_EQ(Cell(1, 0, 0, 7), Glyph(' '));
  // iCE colours: bit 7 is the background's intensity, and nothing blinks.
  options.iceColours = true;
  // blinkOn is still false, so seeing the glyphs again proves that bit 7 has stopped meaning
  // blink. The backgrounds gain 8: 1 becomes 9 and 7 becomes 15.
  Draw();
  EXPECT_EQ(Cell(0, 0, 14, 9), Glyph('X'));
  EXPECT_EQ(Cell(1, 0, 0, 15), Glyph('X'));
}

TEST_F(Render, MouseCursorXorsTheAttributeWith77h) {
  Put(5, 6, 'M', 0x1E);
  Put(6, 6, 'N', 0x9E);
  view.mouseShown = true;
  view.mouseCol = 5;
  view.mouseRow = 6;
  Draw();
  EXPECT_EQ(Cell(5, 6, 9, 6), Glyph('M'));  // 1Eh ^ 77h = 69h: light blue on brown
  view.mouseCol = 6;
  options.blinkOn = false;
  Draw();
  // The first cell has its own colours back without a new Put, so the XOR went into the picture
  // and not into the page. 77h leaves bits 3 and 7 alone, which is why the second cell keeps its
  // blink.
  EXPECT_EQ(Cell(5, 6, 14, 1), Glyph('M'));
  EXPECT_EQ(Cell(6, 6, 9, 6), Glyph(' '));  // E9h: still blinking, now off
  // mouseShown stays true in the view; the option alone is enough to keep the cursor out of the
  // picture.
  options.mouseCursor = false;
  options.blinkOn = true;
  Draw();
  EXPECT_EQ(Cell(6, 6, 14, 1), Glyph('N'));
}

TEST_F(Render, TextCursorLinesInTheForeground) {
  Put(10, 10, ' ', 0x2C);  // light red on green
  view.cursorVisible = true;
  view.cursorCol = 10;
  view.cursorRow = 10;
  view.cursorStart = 6;
  view.cursorEnd = 7;
  Draw();
  std::string expect = Glyph(' ');
  for (int line : {13, 14}) expect.replace(static_cast<std::size_t>(line) * 9, 8, "########");
  EXPECT_EQ(Cell(10, 10, 12, 2), expect);
  // The cursor needs both the option and the view's flag, so each is switched off while the other
  // is on.
  options.textCursor = false;
  Draw();
  EXPECT_EQ(Cell(10, 10, 12, 2), Glyph(' '));
  options.textCursor = true;
  view.cursorVisible = false;
  Draw();
  EXPECT_EQ(Cell(10, 10, 12, 2), Glyph(' '));
}

TEST(TextCursorLines, ShapesOfEightLineCellsAreScaled) {
  struct Case {
    Byte start, end;
    std::optional<std::pair<int, int>> lines;
  };
  // Both ends are inclusive. Most short shapes are not simply doubled: 4..7 becomes 4 * 2 to 7 * 2
  // + 1 = 15, but 6..7 becomes 13..14 and 0..1 stays. An end past the cell is cut at 15, and
  // nullopt means that no line is lit.
  const Case cases[] = {
      {6, 7, std::pair{13, 14}},    // the BIOS underline
      {5, 7, std::pair{12, 14}},
      {0, 7, std::pair{0, 15}},     // full block
      {4, 7, std::pair{8, 15}},     // lower half
      {0, 1, std::pair{0, 1}},      // top lines stay
      {7, 6, std::pair{6, 15}},     // wrapped: from the end line down
      {5, 0, std::nullopt},
      {13, 14, std::pair{13, 14}},  // already in 16-line terms
      {11, 12, std::pair{11, 12}},
      {14, 13, std::nullopt},
      {12, 20, std::pair{12, 15}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::TextCursorLines(c.start, c.end), c.lines) << int{c.start} << ".." << int{c.end};
  }
}

TEST_F(Render, GraphicsThroughThePalette) {
  view.graphics = true;
  for (int x = 0; x < pc::GraphWidth; ++x) framebuffer[static_cast<std::size_t>(x)] = static_cast<Byte>(x % 16);
  framebuffer[pc::GraphWidth * 479 + 639] = 6;
  Draw();
  for (int n = 0; n < 16; ++n) EXPECT_EQ(At(n, 0), C(n)) << n;
  EXPECT_EQ(At(639, 479), 0xFFAA5500u);  // brown
  EXPECT_EQ(At(0, 1), C(0));

  pc::VgaRenderer rgba(pc::PixelFormat::Rgba8888);
  // Draw has already sized pixels for 640x480, so the same buffer is drawn over in the other
  // format.
  rgba.Render(view, options, pixels.data(), 640);
  Byte bytes[4];
  // The bytes are read in memory order, because this format is checked by where each channel lies
  // and not by the value of a 32-bit word.
  std::memcpy(bytes, &pixels[6], 4);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[1], 0x55);
  EXPECT_EQ(bytes[2], 0x00);
  EXPECT_EQ(bytes[3], 0xFF);
}

TEST_F(Render, IndexedMatchesColours) {
  Put(0, 0, 0xDB, 0x06);
  Put(1, 0, 0x20, 0x5F);
  std::vector<std::uint8_t> idx(640 * 400);
  pc::RenderIndexed(view, options, idx.data(), 640);
  EXPECT_EQ(idx[0], 6);
  // Index 8 is the first dot of the second cell. A space shows only background, so 5Fh gives 5.
  EXPECT_EQ(idx[8], 5);
  EXPECT_EQ(idx[640 * 399 + 639], 0);
}

TEST_F(Render, PitchLeavesTheRestOfARowAlone) {
  const std::size_t pitch = 700;
  // The pitch counts pixels, which leaves 60 spare ones after each row of 640. The fill value is
  // no palette colour, so a write into them would show.
  std::vector<std::uint32_t> wide(pitch * 400, 0x12345678u);
  Put(79, 0, 0xDB, 0x0F);
  renderer.Render(view, options, wide.data(), pitch);
  EXPECT_EQ(wide[639], C(15));
  EXPECT_EQ(wide[640], 0x12345678u);
  EXPECT_EQ(wide[pitch * 399 + 639], C(0));
  EXPECT_EQ(wide[pitch * 399 + 699], 0x12345678u);
}

}  // namespace
