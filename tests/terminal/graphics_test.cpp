// The graphics screen as the terminal host sends it: cells of block glyphs
// (checked on small fixtures, on the game's own title and game-over screens,
// and through a real terminal emulator), sixel images and kitty graphics
// images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/terminal/block_graphics.h"
#include "host/terminal/kitty_image.h"
#include "host/terminal/sixel_image.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/png_read.h"
#include "tests/support/scratch_dir.h"
#include "tests/terminal/block_picture.h"
#include "tests/terminal/vterm_emulator.h"

namespace pc::terminal {
namespace {

using testing::CellPicture;
using testing::DrawCells;

struct Framebuffer {
  std::vector<Byte> px;
  explicit Framebuffer(Byte fill = 0) : px(static_cast<std::size_t>(GraphWidth) * GraphHeight, fill) {}
  void Set(int x, int y, Byte c) { px[static_cast<std::size_t>(y) * GraphWidth + x] = c; }
  void Fill(int x0, int y0, int x1, int y1, Byte c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  void Ring(int cx, int cy, int radius, Byte c) {
    for (int a = 0; a < 720; ++a) {
      Set(cx + static_cast<int>(std::lround(radius * std::cos(a * M_PI / 360))),
          cy + static_cast<int>(std::lround(radius * std::sin(a * M_PI / 360))), c);
    }
  }
  DisplayView View() const {
    DisplayView v;
    v.graphics = true;
    v.framebuffer = px.data();
    return v;
  }
};

// ---- Block glyphs ------------------------------------------------------------------

TEST(Blocks, EveryPatternHasTheCharacterThatInksIt) {
  for (unsigned m = 0; m < 64; ++m) {
    EXPECT_EQ(testing::SextantInk(BlockGlyph(BlockGlyphs::Sextants, m)), m) << "sextant pattern " << m;
  }
  for (unsigned m = 0; m < 16; ++m) {
    EXPECT_EQ(testing::QuadrantInk(BlockGlyph(BlockGlyphs::Quadrants, m)), m) << "quadrant pattern " << m;
  }
  EXPECT_EQ(testing::QuadrantInk(BlockGlyph(BlockGlyphs::HalfBlocks, 1)), 3u);  // top: the upper half
  EXPECT_EQ(testing::QuadrantInk(BlockGlyph(BlockGlyphs::HalfBlocks, 2)), 12u);
}

// At 80x30 cells a cell covers 8x16 framebuffer pixels in all three kinds,
// so the fixtures below are drawn into cell 10,10: x 80..87, y 160..175.
constexpr int CellX = 80, CellY = 160;

// The colour of each block of cell 10,10 as drawn, row by row, one letter a
// colour (K black, B blue, R red, G green, W white, Y yellow), rows
// separated by '/'.
std::string CellBlocks(const Frame& f, BlockGlyphs glyphs) {
  static const std::map<int, char> Letter{{0, 'K'}, {1, 'B'}, {4, 'R'}, {2, 'G'}, {15, 'W'}, {14, 'Y'}};
  BlockShape shape = ShapeOf(glyphs);
  CellPicture pic = DrawCells(f, 12, 12);
  std::string s;
  for (int by = 0; by < shape.down; ++by) {
    if (by) s += '/';
    for (int bx = 0; bx < shape.across; ++bx) {
      int x = 10 * 12 + (2 * bx + 1) * 12 / (2 * shape.across);
      int y = 10 * 12 + (2 * by + 1) * 12 / (2 * shape.down);
      auto it = Letter.find(pic.At(x, y));
      s += it == Letter.end() ? '?' : it->second;
    }
  }
  return s;
}

TEST(Blocks, ColoursAndBlocksOfACell) {
  struct Case {
    const char* what;
    BlockGlyphs glyphs;
    std::function<void(Framebuffer&)> draw;
    const char* blocks;
  };
  auto shortLine = [](Framebuffer& fb) { fb.Fill(CellX, CellY + 5, CellX + 8, CellY + 6, 15); };
  auto longLine = [](Framebuffer& fb) { fb.Fill(0, CellY + 5, GraphWidth, CellY + 6, 15); };
  auto halves = [](Framebuffer& fb) {
    fb.Fill(CellX, CellY, CellX + 4, CellY + 16, 4);
    fb.Fill(CellX + 4, CellY, CellX + 8, CellY + 16, 2);
  };
  // Blue with a corner of black margin and a white hairline: the line
  // stays, the corner gives way.
  auto three = [](Framebuffer& fb) {
    fb.Fill(CellX, CellY, CellX + 3, CellY + 3, 0);
    fb.Fill(CellX + 5, CellY, CellX + 6, CellY + 16, 15);
  };
  // A lone dot is no line.
  auto dot = [](Framebuffer& fb) { fb.Set(CellX + 3, CellY + 7, 15); };
  // A thick stroke a quarter of a block into the next one: the blocks
  // follow the area.
  auto stroke = [](Framebuffer& fb) { fb.Fill(CellX, CellY, CellX + 5, CellY + 16, 15); };
  const Case cases[] = {
      {"short thin line", BlockGlyphs::Sextants, shortLine, "BB/WW/BB"},
      {"short thin line", BlockGlyphs::Quadrants, shortLine, "WB/BB"},  // too thin to win a block: kept in one
      {"short thin line", BlockGlyphs::HalfBlocks, shortLine, "W/B"},
      {"long thin line", BlockGlyphs::Quadrants, longLine, "WW/BB"},
      {"two colours", BlockGlyphs::Sextants, halves, "RG/RG/RG"},
      {"two colours", BlockGlyphs::Quadrants, halves, "RG/RG"},
      {"three colours", BlockGlyphs::Sextants, three, "BW/BW/BW"},
      {"three colours", BlockGlyphs::Quadrants, three, "BW/BW"},
      {"lone dot", BlockGlyphs::Sextants, dot, "BB/BB/BB"},
      {"thick stroke", BlockGlyphs::Sextants, stroke, "WB/WB/WB"},
  };
  for (const Case& c : cases) {
    Framebuffer fb(1);
    c.draw(fb);
    Frame f;
    ComposeBlocks(fb.View(), c.glyphs, 80, 30, f);
    EXPECT_EQ(CellBlocks(f, c.glyphs), c.blocks) << c.what << ", " << static_cast<int>(c.glyphs);
  }
}

// The block of a picture at `r` that framebuffer pixel x,y falls in: block
// i covers the pixels from i * 640 / width (rounded down) to the next.
std::pair<int, int> BlockOf(const ImageRect& r, int x, int y) {
  return {r.x + ((x + 1) * r.width - 1) / GraphWidth, r.y + ((y + 1) * r.height - 1) / GraphHeight};
}
// Where framebuffer pixel x,y is drawn (the middle of its block) in a
// picture of the frame whose cells are cellPixels wide and high.
std::pair<int, int> Drawn(const ImageRect& r, int cellPixels, int x, int y) {
  auto [bx, by] = BlockOf(r, x, y);
  return {(2 * bx + 1) * cellPixels / (2 * r.cellWidth), (2 * by + 1) * cellPixels / (2 * r.cellHeight)};
}

TEST(Blocks, ThinShapesStayVisibleAndPicturesKeepTheirShape) {
  // The arena with a figure's ring and a bolt's line.
  Framebuffer fb(0);
  fb.Fill(20, 20, 620, 460, 1);
  fb.Ring(200, 300, 10, 10);
  fb.Fill(300, 100, 340, 101, 14);
  for (BlockGlyphs glyphs : {BlockGlyphs::HalfBlocks, BlockGlyphs::Quadrants, BlockGlyphs::Sextants}) {
    for (auto [cols, rows] : {std::pair{80, 25}, std::pair{120, 40}, std::pair{200, 40}}) {
      Frame f;
      ImageRect r = ComposeBlocks(fb.View(), glyphs, cols, rows, f);
      std::string where = std::to_string(static_cast<int>(glyphs)) + " at " + std::to_string(cols) + "x" + std::to_string(rows);
      // 4:3 for cells twice as high as wide, centred.
      BlockShape shape = ShapeOf(glyphs);
      double across = static_cast<double>(r.width) / shape.across, down = static_cast<double>(r.height) / shape.down;
      EXPECT_NEAR(across / (2 * down), 4.0 / 3, 0.05) << where;
      EXPECT_LE(r.x / shape.across + across, cols) << where;
      EXPECT_LE(r.y / shape.down + down, rows) << where;
      EXPECT_LE(std::abs(cols - 2 * r.x / shape.across - static_cast<int>(across)), 1) << where;
      // Every cell the ring or the line passes through shows its colour.
      for (int y = 0; y < GraphHeight; ++y) {
        for (int x = 0; x < GraphWidth; ++x) {
          Byte c = fb.px[static_cast<std::size_t>(y) * GraphWidth + x];
          if (c != 10 && c != 14) continue;
          auto [bx, by] = BlockOf(r, x, y);
          int col = bx / r.cellWidth, row = by / r.cellHeight;
          const Cell& cell = f.At(col, row);
          EXPECT_TRUE((cell.fg == c && cell.glyph != U' ') || cell.bg == c)
              << where << ": pixel " << x << "," << y << " in cell " << col << "," << row;
          if (HasFailure()) return;
        }
      }
    }
  }
}

// The cells reach a real terminal emulator as they were composed: each
// sextant (four bytes of UTF-8) takes one cell, with its colours.
// The arena's edges stay straight and whole in every kind of block and at
// every size: along an edge, every block it passes through is drawn alike
// (the blue area's edge against the black around it; a white line one
// pixel thin in its colour), not dashed.
TEST(Blocks, LongStraightEdgesStayWhole) {
  struct Case {
    const char* what;
    Byte edge;  // the line's colour; 255: the area's edge alone
  } cases[] = {{"the arena's edge", 255}, {"a line around it", 15}};
  constexpr int CellPixels = 12;
  for (const Case& c : cases) {
    Framebuffer fb(0);
    fb.Fill(20, 20, 620, 460, 1);
    if (c.edge != 255) {
      fb.Fill(20, 20, 620, 21, c.edge);
      fb.Fill(20, 459, 620, 460, c.edge);
      fb.Fill(20, 20, 21, 460, c.edge);
      fb.Fill(619, 20, 620, 460, c.edge);
    }
    for (BlockGlyphs glyphs : {BlockGlyphs::HalfBlocks, BlockGlyphs::Quadrants, BlockGlyphs::Sextants}) {
      for (auto [cols, rows] : {std::pair{80, 25}, std::pair{120, 40}, std::pair{200, 60}}) {
        Frame f;
        ImageRect r = ComposeBlocks(fb.View(), glyphs, cols, rows, f);
        CellPicture pic = DrawCells(f, CellPixels, CellPixels);
        std::string where = std::string(c.what) + " in " + std::to_string(static_cast<int>(glyphs)) + " at " +
                            std::to_string(cols) + "x" + std::to_string(rows);
        // Each edge's blocks, leaving out the corners' 32 pixels.
        auto expectWhole = [&](int x0, int y0, int dx, int dy, int length) {
          std::map<int, int> seen;
          for (int t = 32; t < length - 32; ++t) {
            auto [px, py] = Drawn(r, CellPixels, x0 + t * dx, y0 + t * dy);
            ++seen[pic.At(px, py)];
          }
          EXPECT_EQ(seen.size(), 1u) << where << ": the edge at " << x0 << "," << y0;
          if (c.edge != 255) {
            EXPECT_TRUE(seen.contains(c.edge)) << where << ": the edge at " << x0 << "," << y0;
          }
        };
        expectWhole(20, 20, 0, 1, 440);
        expectWhole(619, 20, 0, 1, 440);
        expectWhole(20, 20, 1, 0, 600);
        expectWhole(20, 459, 1, 0, 600);
      }
    }
  }
}

TEST(Blocks, ThroughATerminalEmulator) {
  Framebuffer fb(0);
  fb.Fill(20, 20, 620, 460, 1);
  fb.Ring(200, 300, 10, 10);
  fb.Ring(420, 200, 40, 15);
  fb.Fill(100, 100, 101, 200, 14);
  for (BlockGlyphs glyphs : {BlockGlyphs::Quadrants, BlockGlyphs::Sextants}) {
    Frame f;
    ComposeBlocks(fb.View(), glyphs, 120, 40, f);
    ScreenWriter w;
    std::string out;
    w.Render(f, out);
    testing::Emulator emu(40, 120);
    emu.Feed(out);
    int blocks = 0;
    for (int r = 0; r < 40; ++r) {
      for (int c = 0; c < 120; ++c) {
        const Cell& want = f.At(c, r);
        VTermScreenCell got = emu.Cell(r, c);
        ASSERT_EQ(got.width, 1) << c << "," << r;
        ASSERT_EQ(emu.Glyph(r, c), want.glyph) << c << "," << r;
        if (want.bg <= 15) {
          EXPECT_EQ(emu.ToRgb(got.bg), VgaPalette[want.bg]) << c << "," << r;
        }
        if (want.glyph != U' ') {
          EXPECT_EQ(emu.ToRgb(got.fg), VgaPalette[want.fg]) << c << "," << r;
          ++blocks;
        }
      }
    }
    EXPECT_GT(blocks, 50);
  }
}

// The game's own screens: the title's caption and the game-over screen's two
// captions, made by the real program through dosrun.
class DroxScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test_support::ScratchDir dir;
    auto run = test_support::RunDosrun({"-q", "drox", "-e",
                                        "wait 410000; snap title.png; key Space; wait 500;"
                                        "text \"ssssssssssssssssssssssssssssss18\"; wait 80000; snap over.png; key Esc"},
                                       dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    title_ = test_support::ReadIndexedPng((dir.path() / "title.png").string());
    over_ = test_support::ReadIndexedPng((dir.path() / "over.png").string());
  }
  static test_support::IndexedImage title_, over_;
};
test_support::IndexedImage DroxScreens::title_, DroxScreens::over_;

// How well a caption (the pixels of colour `c` in rows y0..y1) comes through:
// the share of its pixels drawn in its colour (its strokes survive), and the
// share of what is drawn in its colour that lies off the caption by more
// than a pixel (its letters do not run into blots).
struct Legibility {
  double kept = 0, spilled = 0;
};
Legibility CaptionLegibility(const test_support::IndexedImage& screen, Byte c, int y0, int y1, BlockGlyphs glyphs,
                             int cols, int rows) {
  DisplayView view;
  view.graphics = true;
  view.framebuffer = screen.pixels.data();
  Frame f;
  ImageRect r = ComposeBlocks(view, glyphs, cols, rows, f);
  constexpr int CellPixels = 12;
  CellPicture pic = DrawCells(f, CellPixels, CellPixels);
  int caption = 0, kept = 0;
  int x0 = GraphWidth, x1 = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < GraphWidth; ++x) {
      if (screen.At(x, y) != c) continue;
      ++caption;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x + 1);
      auto [px, py] = Drawn(r, CellPixels, x, y);
      kept += pic.At(px, py) == c;
    }
  }
  auto [px0, py0] = Drawn(r, CellPixels, x0, y0);
  auto [px1, py1] = Drawn(r, CellPixels, x1 - 1, y1 - 1);
  int drawn = 0, spilled = 0;
  for (int py = py0; py <= py1; ++py) {
    for (int px = px0; px <= px1; ++px) {
      if (pic.At(px, py) != c) continue;
      ++drawn;
      // The framebuffer pixels under this picture pixel, and one around.
      double fx = ((px + 0.5) * r.cellWidth / CellPixels - r.x) * GraphWidth / r.width;
      double fy = ((py + 0.5) * r.cellHeight / CellPixels - r.y) * GraphHeight / r.height;
      double rx = 0.5 * r.cellWidth * GraphWidth / (CellPixels * static_cast<double>(r.width)) + 1;
      double ry = 0.5 * r.cellHeight * GraphHeight / (CellPixels * static_cast<double>(r.height)) + 1;
      bool near = false;
      for (int y = static_cast<int>(fy - ry); y <= static_cast<int>(fy + ry) && !near; ++y) {
        for (int x = static_cast<int>(fx - rx); x <= static_cast<int>(fx + rx) && !near; ++x) {
          near = x >= 0 && y >= 0 && x < GraphWidth && y < GraphHeight && screen.At(x, y) == c;
        }
      }
      spilled += !near;
    }
  }
  Legibility l;
  l.kept = caption ? static_cast<double>(kept) / caption : 0;
  l.spilled = drawn ? static_cast<double>(spilled) / drawn : 1;
  return l;
}

// At 120x40 in sextants about 0.7 of each caption's pixels are drawn in its
// colour and under 0.1 of what is drawn spills off it; half blocks keep as
// much but spill 0.23 to 0.29, the blots that made the captions unreadable.
TEST_F(DroxScreens, CaptionsComeThroughInBlocks) {
  struct Caption {
    const char* text;
    const test_support::IndexedImage* screen;
    Byte color;
    int y0, y1;
  } captions[] = {
      {"Brakvane presents: Drox", &title_, 15, 0, 48},
      {"GAME OVER!", &over_, 14, 0, 80},
      {"Play again!!!", &over_, 1, 100, 180},
  };
  struct Case {
    BlockGlyphs glyphs;
    int cols, rows;
    double kept, spilled;  // at least, at most
  } cases[] = {
      {BlockGlyphs::Sextants, 120, 40, 0.65, 0.10},
      {BlockGlyphs::Sextants, 100, 30, 0.60, 0.18},
      {BlockGlyphs::Quadrants, 120, 40, 0.55, 0.17},
  };
  for (const Caption& caption : captions) {
    Legibility half = CaptionLegibility(*caption.screen, caption.color, caption.y0, caption.y1,
                                        BlockGlyphs::HalfBlocks, 120, 40);
    for (const Case& c : cases) {
      Legibility l = CaptionLegibility(*caption.screen, caption.color, caption.y0, caption.y1, c.glyphs, c.cols, c.rows);
      std::string where = std::string(caption.text) + " in " + std::to_string(static_cast<int>(c.glyphs)) + " at " +
                          std::to_string(c.cols) + "x" + std::to_string(c.rows);
      EXPECT_GE(l.kept, c.kept) << where;
      EXPECT_LE(l.spilled, c.spilled) << where;
      EXPECT_LT(l.spilled, half.spilled) << where;
    }
  }
}

TEST_F(DroxScreens, TheDottedBoxStaysDotted) {
  DisplayView view;
  view.graphics = true;
  view.framebuffer = title_.pixels.data();
  Frame f;
  ImageRect r = ComposeBlocks(view, BlockGlyphs::Sextants, 120, 40, f);
  CellPicture pic = DrawCells(f, 12, 12);
  // Inside the box, away from its frame and the ball: about one block in
  // eight blue, as one pixel in eight is, spread evenly.
  auto [px0, py0] = Drawn(r, 12, 60, 260);
  auto [px1, py1] = Drawn(r, 12, 580, 420);
  int blue = 0, all = 0;
  for (int y = py0; y < py1; ++y) {
    for (int x = px0; x < px1; ++x) {
      ++all;
      blue += pic.At(x, y) == 1;
      ASSERT_TRUE(pic.At(x, y) == 1 || pic.At(x, y) == 0) << x << "," << y;
    }
  }
  EXPECT_NEAR(static_cast<double>(blue) / all, 1.0 / 8, 0.04);
}

// ---- Images --------------------------------------------------------------------------

// A small sixel reader: enough to read back what EncodeSixel writes.
std::vector<int> ReadSixel(const std::string& s, int& w, int& h) {
  std::size_t i = s.find('q');
  EXPECT_NE(i, std::string::npos);
  std::size_t ra = s.find('"', i);
  std::sscanf(s.c_str() + ra, "\"1;1;%d;%d", &w, &h);
  std::vector<int> px(static_cast<std::size_t>(w) * h, -1);
  int color = 0, x = 0, band = 0;
  for (i = ra + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '#') {
      int n = 0, k = 0;
      std::sscanf(s.c_str() + i + 1, "%d%n", &n, &k);
      i += k;
      if (s[i + 1] == ';') {  // a colour definition: skip it
        while (i + 1 < s.size() && (s[i + 1] == ';' || std::isdigit(static_cast<unsigned char>(s[i + 1])))) ++i;
      }
      color = n;
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      band += 6;
    } else if (c == '!' || (c >= 63 && c <= 126)) {
      int run = 1;
      if (c == '!') {
        int k = 0;
        std::sscanf(s.c_str() + i + 1, "%d%n", &run, &k);
        i += k + 1;
        c = s[i];
      }
      for (int r = 0; r < run; ++r, ++x) {
        for (int b = 0; b < 6; ++b) {
          if (((c - 63) >> b) & 1) px[static_cast<std::size_t>(band + b) * w + x] = color;
        }
      }
    } else if (c == 0x1B) {
      break;
    }
  }
  return px;
}

TEST(Graphics, SixelCarriesEveryPixel) {
  std::vector<Byte> fb(GraphWidth * GraphHeight, 1);
  for (int y = 0; y < GraphHeight; ++y) {
    for (int x = 0; x < GraphWidth; ++x) {
      if (x < 20 || y < 20) fb[y * GraphWidth + x] = 0;
      if ((x * 7 + y * 3) % 97 == 0) fb[y * GraphWidth + x] = static_cast<Byte>((x + y) % 16);
    }
  }
  DisplayView view;
  view.graphics = true;
  view.framebuffer = fb.data();
  std::string out;
  EncodeSixel(view, 2000, 2000, out);
  ASSERT_TRUE(out.starts_with("\x1bP"));
  ASSERT_TRUE(out.ends_with("\x1b\\"));
  int w = 0, h = 0;
  std::vector<int> px = ReadSixel(out, w, h);
  ASSERT_EQ(w, GraphWidth);
  ASSERT_EQ(h, GraphHeight);
  for (int i = 0; i < GraphWidth * GraphHeight; ++i) ASSERT_EQ(px[i], fb[i]) << "pixel " << i;

  // Scaled down, a one-pixel line stays visible.
  std::fill(fb.begin(), fb.end(), 1);
  for (int x = 100; x < 300; ++x) fb[241 * GraphWidth + x] = 14;
  out.clear();
  EncodeSixel(view, 320, 240, out);
  px = ReadSixel(out, w, h);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  EXPECT_EQ(px[120 * w + 100], 14);
  EXPECT_EQ(px[60 * w + 100], 1);
}


std::string DecodeBase64(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int have = 0;
  for (char ch : text) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = ch ? std::strchr(alphabet, ch) : nullptr;
    if (at == nullptr) break;  // '=' ends it
    bits = (bits << 6) | static_cast<unsigned>(at - alphabet);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out += static_cast<char>((bits >> have) & 0xFF);
    }
  }
  return out;
}

struct GraphicsCommand {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// The graphics commands (ESC _ G keys ; payload ESC \) in `s`, in order;
// `rest` gets what stands outside them.
std::vector<GraphicsCommand> GraphicsCommands(const std::string& s, std::string* rest = nullptr) {
  std::vector<GraphicsCommand> out;
  std::size_t at = 0;
  for (;;) {
    std::size_t start = s.find("\x1b_G", at);
    if (rest) *rest += s.substr(at, start == std::string::npos ? std::string::npos : start - at);
    if (start == std::string::npos) break;
    std::size_t end = s.find("\x1b\\", start);
    EXPECT_NE(end, std::string::npos);
    std::string body = s.substr(start + 3, end - start - 3);
    GraphicsCommand cmd;
    std::size_t semi = body.find(';');
    std::string keys = body.substr(0, semi);
    if (semi != std::string::npos) cmd.payload = body.substr(semi + 1);
    for (std::size_t k = 0; k <= keys.size();) {
      std::size_t comma = std::min(keys.find(',', k), keys.size());
      std::string kv = keys.substr(k, comma - k);
      std::size_t eq = kv.find('=');
      if (eq != std::string::npos) cmd.keys[kv.substr(0, eq)] = kv.substr(eq + 1);
      k = comma + 1;
    }
    out.push_back(cmd);
    at = end + 2;
  }
  return out;
}

test_support::IndexedImage ReadPngBytes(const std::string& png) {
  test_support::ScratchDir dir;
  {
    std::ofstream f("image.png", std::ios::binary);
    f << png;
  }
  return test_support::ReadIndexedPng("image.png");
}

TEST(Kitty, ImageInChunksUnderOneIdPlacedOverItsCells) {
  // Noise that compresses badly, so the PNG takes several chunks.
  Framebuffer fb(1);
  unsigned seed = 1;
  for (Byte& p : fb.px) {
    seed = seed * 1103515245 + 12345;
    p = static_cast<Byte>((seed >> 16) & 15);
  }
  std::string out;
  EncodeKittyImage(fb.View(), ImageRect{5, 2, 100, 37, 1, 1}, out);
  std::string rest;
  std::vector<GraphicsCommand> cmds = GraphicsCommands(out, &rest);
  EXPECT_EQ(rest, "\x1b[3;6H");  // the image's top left cell, then nothing but the commands
  ASSERT_GT(cmds.size(), 2u);
  const std::map<std::string, std::string> first{{"a", "T"}, {"f", "100"}, {"t", "d"}, {"i", std::to_string(KittyImageId)},
                                                 {"p", "1"}, {"q", "2"}, {"C", "1"}, {"c", "100"},
                                                 {"r", "37"}, {"m", "1"}};
  EXPECT_EQ(cmds[0].keys, first);
  std::string data;
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    bool last = i + 1 == cmds.size();
    if (i > 0) {
      EXPECT_EQ(cmds[i].keys, (std::map<std::string, std::string>{{"m", last ? "0" : "1"}})) << i;
    }
    EXPECT_LE(cmds[i].payload.size(), 4096u) << i;
    if (!last) {
      EXPECT_EQ(cmds[i].payload.size() % 4, 0u) << i;
    }
    data += cmds[i].payload;
  }
  test_support::IndexedImage png = ReadPngBytes(DecodeBase64(data));
  ASSERT_EQ(png.width, GraphWidth);
  ASSERT_EQ(png.height, GraphHeight);
  EXPECT_EQ(png.pixels, fb.px);

  // A plain screen goes in one command.
  Framebuffer plain(1);
  plain.Fill(20, 20, 620, 460, 0);
  out.clear();
  EncodeKittyImage(plain.View(), ImageRect{0, 0, 80, 30, 1, 1}, out);
  cmds = GraphicsCommands(out);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].keys["m"], "0");
  EXPECT_EQ(ReadPngBytes(DecodeBase64(cmds[0].payload)).pixels, plain.px);
}

TEST(Kitty, QueryAndDelete) {
  std::vector<GraphicsCommand> q = GraphicsCommands(KittyQuery());
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].keys, (std::map<std::string, std::string>{
                           {"a", "q"}, {"i", std::to_string(KittyQueryId)}, {"t", "d"}, {"f", "100"}}));
  test_support::IndexedImage pixel = ReadPngBytes(DecodeBase64(q[0].payload));
  EXPECT_EQ(pixel.width, 1);
  EXPECT_EQ(pixel.height, 1);
  EXPECT_EQ(KittyDelete(), "\x1b_Ga=d,d=I,i=" + std::to_string(KittyImageId) + ",q=2\x1b\\");
}

TEST(Kitty, PlacementKeepsTheShapeOnTheCells) {
  struct Case {
    int cols, rows, cellWidth, cellHeight;
    ImageRect want;
  } cases[] = {
      {120, 40, 10, 20, {6, 0, 107, 40, 1, 1}},   // 1067 x 800 pixels of 1200 x 800
      {80, 24, 9, 18, {8, 0, 64, 24, 1, 1}},      // 576 x 432 of 720 x 432
      {100, 60, 8, 16, {0, 11, 100, 38, 1, 1}},   // a tall window: 800 x 600
      {120, 40, 0, 0, {7, 0, 106, 40, 1, 1}},     // cell size unknown: twice as high as wide
      {3, 1, 10, 20, {0, 0, 3, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    ImageRect r = KittyPlacement(c.cols, c.rows, c.cellWidth, c.cellHeight);
    std::string where = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    EXPECT_EQ(r.x, c.want.x) << where;
    EXPECT_EQ(r.y, c.want.y) << where;
    EXPECT_EQ(r.width, c.want.width) << where;
    EXPECT_EQ(r.height, c.want.height) << where;
    EXPECT_EQ(r.cellWidth, 1);
  }
}


// ---- Only what changed ------------------------------------------------------------

// A framebuffer whose rows carry the display version at which they were
// last written, as the machine's do.
struct MarkedFramebuffer : Framebuffer {
  std::array<std::uint64_t, GraphHeight> rowVersions{};
  std::uint64_t version = 1;
  MarkedFramebuffer() : Framebuffer(0) {}
  void Written(int y0, int y1) {
    ++version;
    for (int y = std::max(y0, 0); y < std::min(y1, GraphHeight); ++y) rowVersions[static_cast<std::size_t>(y)] = version;
  }
  void Fill(int x0, int y0, int x1, int y1, Byte c) {
    Framebuffer::Fill(x0, y0, x1, y1, c);
    Written(y0, y1);
  }
  // The title's ball put with exclusive-or at x,y: a red disc of radius 10.
  void XorBall(int x, int y) {
    for (int dy = 0; dy < 21; ++dy)
      for (int dx = 0; dx < 21; ++dx)
        if ((dx - 10) * (dx - 10) + (dy - 10) * (dy - 10) <= 100) px[static_cast<std::size_t>(y + dy) * GraphWidth + x + dx] ^= 4;
    Written(y, y + 21);
  }
  DisplayView View() const {
    DisplayView v = Framebuffer::View();
    v.version = version;
    v.rowVersions = rowVersions.data();
    return v;
  }
};

// The title's picture: a dotted box, captions' hairlines, long straight
// lines, then changes of every kind a picture sees, each a step: the ball
// put, moved, put and taken away again before the frame; a line made long
// enough to count as long (which changes how far away pixels weigh); a
// lone dot; changes in the bottom rows and the right column, two far
// apart at one height, the top rows, and most of the screen at once.
MarkedFramebuffer TitleLike() {
  MarkedFramebuffer fb;
  for (int y = 50; y < 430; ++y)
    for (int x = 50; x < 590; ++x)
      if (x % 4 == 0 && y % 2 == 0) fb.Set(x, y, 1);
  fb.Framebuffer::Fill(50, 50, 590, 51, 15);
  fb.Framebuffer::Fill(50, 429, 590, 430, 15);
  fb.Framebuffer::Fill(100, 10, 300, 11, 15);
  fb.Ring(200, 30, 12, 15);
  fb.Framebuffer::Fill(100, 300, 131, 301, 14);
  return fb;
}
const std::vector<std::pair<const char*, std::function<void(MarkedFramebuffer&)>>>& ChangeSteps() {
  static const std::vector<std::pair<const char*, std::function<void(MarkedFramebuffer&)>>> steps = {
      {"the ball put", [](MarkedFramebuffer& fb) { fb.XorBall(309, 229); }},
      {"the ball moved", [](MarkedFramebuffer& fb) { fb.XorBall(309, 229); fb.XorBall(312, 228); }},
      {"put and taken away", [](MarkedFramebuffer& fb) { fb.XorBall(100, 100); fb.XorBall(100, 100); }},
      {"a line grows long", [](MarkedFramebuffer& fb) { fb.Fill(131, 300, 134, 301, 14); }},
      {"a lone dot", [](MarkedFramebuffer& fb) { fb.Fill(500, 100, 501, 101, 15); }},
      {"the bottom right corner", [](MarkedFramebuffer& fb) { fb.Fill(628, 468, 640, 480, 2); }},
      {"the bottom rows", [](MarkedFramebuffer& fb) { fb.Fill(20, 474, 200, 480, 3); }},
      {"two far apart", [](MarkedFramebuffer& fb) { fb.Fill(60, 200, 70, 210, 12); fb.Fill(560, 203, 575, 215, 12); }},
      {"the top rows", [](MarkedFramebuffer& fb) { fb.Fill(300, 0, 330, 3, 9); }},
      {"most of the screen", [](MarkedFramebuffer& fb) { fb.Fill(0, 0, 640, 300, 5); }},
      {"the ball again", [](MarkedFramebuffer& fb) { fb.XorBall(400, 400); }},
  };
  return steps;
}

TEST(Blocks, ChangedCellsComeOutAsTheWholePicture) {
  struct Case {
    BlockGlyphs glyphs;
    int cols, rows;
  } cases[] = {{BlockGlyphs::HalfBlocks, 120, 40}, {BlockGlyphs::Quadrants, 120, 40}, {BlockGlyphs::Sextants, 120, 40},
               {BlockGlyphs::Sextants, 80, 25},    {BlockGlyphs::Quadrants, 97, 31},   {BlockGlyphs::Sextants, 400, 150}};
  for (const Case& c : cases) {
    MarkedFramebuffer fb = TitleLike();
    BlockPicture picture;
    picture.Compose(fb.View(), c.glyphs, c.cols, c.rows);
    for (const auto& [what, change] : ChangeSteps()) {
      change(fb);
      const Frame& got = picture.Compose(fb.View(), c.glyphs, c.cols, c.rows);
      Frame want;
      ComposeBlocks(fb.View(), c.glyphs, c.cols, c.rows, want);
      ASSERT_EQ(got.cols, want.cols);
      for (std::size_t i = 0; i < want.cells.size(); ++i) {
        ASSERT_EQ(got.cells[i], want.cells[i]) << what << ", " << static_cast<int>(c.glyphs) << " at " << c.cols << "x"
                                               << c.rows << ": cell " << i % want.cols << "," << i / want.cols;
      }
    }
  }
}

// A terminal's pixels as sixel images leave them: cols x rows cells of
// cw x ch pixels, each image at the top left of the cell the cursor was
// last put in (CUP), its set bits painted, the others left as they were
// (P2=1). An image that reached into the bottom row would move the cursor
// below the screen, scrolling it, in some terminals: that fails.
struct SixelScreen {
  int cols, rows, cw, ch;
  std::vector<int> px;
  SixelScreen(int c, int r, int w, int h) : cols(c), rows(r), cw(w), ch(h), px(static_cast<std::size_t>(c * w) * r * h, -1) {}
  void Feed(const std::string& s) {
    int row = 0, col = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s.compare(i, 2, "\x1b[") == 0) {
        int r = 1, c = 1, k = 0;
        char final = 0;
        if (std::sscanf(s.c_str() + i + 2, "%d;%d%c%n", &r, &c, &final, &k) == 3 && final == 'H') {
          row = r - 1;
          col = c - 1;
        } else if (s[i + 2] == 'H') {
          row = col = 0;
        }
      } else if (s.compare(i, 2, "\x1bP") == 0) {
        std::size_t end = s.find("\x1b\\", i);
        int w = 0, h = 0;
        std::vector<int> image = ReadSixel(s.substr(i, end + 2 - i), w, h);
        EXPECT_EQ(h % 6, 0);
        EXPECT_LE(row * ch + h, (rows - 1) * ch) << "an image at row " << row << " reaches the bottom row";
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            int v = image[static_cast<std::size_t>(y) * w + x];
            int tx = col * cw + x, ty = row * ch + y;
            if (v >= 0 && tx < cols * cw && ty < rows * ch) px[static_cast<std::size_t>(ty) * cols * cw + tx] = v;
          }
        }
        i = end + 1;
      }
    }
  }
};

TEST(Graphics, SixelPartsLeaveTheWholeImagesPicture) {
  struct Case {
    int cols, rows, cw, ch;
  } cases[] = {
      {120, 40, 9, 18},  // 640x480, cells 6 rows high times 3
      {120, 40, 8, 16},  // cells of 16: a part starts off the 6-row grid
      {90, 31, 8, 17},   // 480 rows end inside a cell of 17: the bottom parts start higher up
      {80, 29, 9, 17},   // scaled to 634x474, two rows above the bottom row
      {64, 24, 6, 12},   // scaled to 368x276
  };
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.cols) + "x" + std::to_string(c.rows) + " cells of " +
                              std::to_string(c.cw) + "x" + std::to_string(c.ch);
    MarkedFramebuffer fb = TitleLike();
    SixelPicture picture;
    SixelScreen screen(c.cols, c.rows, c.cw, c.ch);
    std::string out;
    picture.Update(fb.View(), c.cols, c.rows, c.cw, c.ch, true, out);
    screen.Feed(out);
    for (const auto& [what, change] : ChangeSteps()) {
      change(fb);
      out.clear();
      ImageRect placed = picture.Update(fb.View(), c.cols, c.rows, c.cw, c.ch, true, out);
      screen.Feed(out);
      std::string whole = "\x1b[H";
      EXPECT_EQ(EncodeSixel(fb.View(), c.cols * c.cw, (c.rows - 1) * c.ch, whole).height, placed.height);
      SixelScreen fresh(c.cols, c.rows, c.cw, c.ch);
      fresh.Feed(whole);
      ASSERT_EQ(screen.px, fresh.px) << where << ": " << what;
      if (std::string(what) == "put and taken away") {
        EXPECT_EQ(out, "") << where;
      }
      if (std::string(what) == "the ball moved") {
        EXPECT_LT(out.size() * 10, whole.size()) << where;
      }
    }
  }
}

// What a kitty terminal holds of the image: its pixels, written whole (a=T)
// and edited (a=f into frame 1), and the cells it is placed over.
struct KittyScreen {
  std::vector<Byte> image;
  int width = 0, height = 0;
  std::string placement;  // the cursor move before the last whole image, and its cells
  int wholeImages = 0, edits = 0;
  void Feed(const std::string& s) {
    std::string rest;
    std::vector<GraphicsCommand> cmds = GraphicsCommands(s, &rest);
    for (std::size_t i = 0; i < cmds.size(); ++i) {
      std::map<std::string, std::string> keys = cmds[i].keys;
      std::string data = cmds[i].payload;
      while (cmds[i].keys["m"] == "1") data += cmds[++i].payload;
      test_support::IndexedImage png = ReadPngBytes(DecodeBase64(data));
      ASSERT_EQ(keys["i"], std::to_string(KittyImageId));
      if (keys["a"] == "T") {
        ++wholeImages;
        image.assign(png.pixels.begin(), png.pixels.end());
        width = png.width;
        height = png.height;
        placement = rest + keys["c"] + "x" + keys["r"];
        continue;
      }
      ASSERT_EQ(keys["a"], "f");
      ASSERT_EQ(keys["r"], "1");
      ASSERT_EQ(keys["X"], "1");
      ++edits;
      const int x0 = std::stoi(keys["x"]), y0 = std::stoi(keys["y"]);
      ASSERT_LE(x0 + png.width, width);
      ASSERT_LE(y0 + png.height, height);
      for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) image[static_cast<std::size_t>(y0 + y) * width + x0 + x] = png.At(x, y);
    }
  }
};

TEST(Kitty, PartsWrittenIntoTheImageLeaveTheWholeImage) {
  for (bool edits : {true, false}) {
    MarkedFramebuffer fb = TitleLike();
    const ImageRect cells = KittyPlacement(120, 40, 10, 20);
    KittyPicture picture;
    KittyScreen screen;
    std::string out;
    picture.Update(fb.View(), cells, edits, out);
    screen.Feed(out);
    for (const auto& [what, change] : ChangeSteps()) {
      change(fb);
      out.clear();
      picture.Update(fb.View(), cells, edits, out);
      screen.Feed(out);
      ASSERT_EQ(screen.image, fb.px) << what << (edits ? "" : ", without edits");
      EXPECT_EQ(screen.placement, "\x1b[1;7H107x40") << what;
      if (std::string(what) == "put and taken away") {
        EXPECT_EQ(out, "");
      }
    }
    // Whole images at the first and for most of the screen; the rest are
    // edits where the terminal makes them.
    EXPECT_EQ(screen.wholeImages, edits ? 2 : 11);
  }
}
}  // namespace
}  // namespace pc::terminal
