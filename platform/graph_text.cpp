// The graphics library's text: the 8x8 bitmap font in N-by-N blocks and the
// Gothic stroked font, scaled; horizontal, left- and top-aligned.
#include <algorithm>
#include <array>

#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "platform/hershey.h"
#include "platform/vga_font.h"

namespace pc::graph {
namespace {

// Also the last index of StrokeSizes, so the clamp in CharSize keeps each lookup made by Scale
// inside the table.
constexpr int MaxCharSize = 10;

struct Ratio {
  int mult, div;
};
// Stroked-font sizes: 4 is the glyphs' own size.
constexpr std::array<Ratio, MaxCharSize + 1> StrokeSizes = {{
    {1, 1}, {1, 2}, {2, 3}, {3, 4}, {1, 1}, {4, 3}, {5, 3}, {2, 1}, {8, 3}, {3, 1}, {4, 1},
}};

// Font units between the ink of one glyph and the next.
constexpr int StrokeGap = 1;

// Rounds to the nearest integer, halves away from zero; d must be positive. Integer division
// truncates toward zero, so a negative n is negated first: 3/2 gives (6 + 2) / 4 = 2, and -3/2
// gives -2.
int RoundDiv(int n, int d) { return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d)); }

// The stored size is resolved at each use, since 0 stands for a different size in each kind of
// font.
int CharSize() {
  int size = TheState().charSize;
  if (TheState().font == DefaultFont) return std::clamp(size, 1, MaxCharSize);
  return std::clamp(size == 0 ? 4 : size, 1, MaxCharSize);
}

bool Stroked() { return TheState().font != DefaultFont; }

const hershey::Font& StrokeFont() { return hershey::GothicFontData; }

const hershey::FontGlyph* StrokeGlyph(Byte ch) {
  const hershey::Font& f = StrokeFont();
  // A code outside the font becomes a blank, so the font must contain ' ' itself or the index
  // below would leave the table.
  if (ch < f.firstChar || ch >= f.firstChar + f.glyphCount) ch = ' ';
  return &f.glyphs[ch - f.firstChar];
}

int Scale(int units) {
  Ratio r = StrokeSizes[static_cast<std::size_t>(CharSize())];
  return RoundDiv(units * r.mult, r.div);
}

// Advance in font units: the ink plus the gap; a glyph without ink (the
// blank) takes half its margins.
int StrokeAdvanceUnits(const hershey::FontGlyph& g) {
  if (g.count == 0) return (g.right - g.left) / 2;
  return g.inkRight - g.inkLeft + StrokeGap;
}

// The pen stays in font units and each glyph's start is scaled from the running total, so rounding
// errors do not add up: at size 5, two advances of 10 put the third glyph at 27, where adding
// scaled steps would give 26.
int DrawStroked(Plotter& p, int x, int y, std::string_view text) {
  const hershey::Font& f = StrokeFont();
  int pen = 0;  // font units from x
  for (char c : text) {
    const hershey::FontGlyph& g = *StrokeGlyph(static_cast<Byte>(c));
    int gx = x + Scale(pen);
    // A glyph's first point must have penDown 0, because these zeros are no point of the glyph.
    int lastX = 0, lastY = 0;
    for (unsigned i = 0; i < g.count; ++i) {
      const hershey::FontPoint& pt = f.points[g.first + i];
      int px = gx + Scale(pt.x - g.inkLeft), py = y + Scale(pt.y - f.capTop);
      if (pt.penDown) {
        p.LineAbs(lastX, lastY, px, py);
      } else {
        // Plotting the start makes a stroke of a single point visible.
        p.Plot(px, py);
      }
      lastX = px;
      lastY = py;
    }
    pen += StrokeAdvanceUnits(g);
  }
  return Scale(pen);
}

int DrawBitmap(Plotter& p, int x, int y, std::string_view text) {
  int n = CharSize();
  for (char c : text) {
    const auto& glyph = pc::VgaGlyph8x8(static_cast<Byte>(c));
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        // Bit 7 is the leftmost column; clear bits are skipped, so the background shows through.
        if (((glyph[static_cast<std::size_t>(row)] >> (7 - col)) & 1) == 0) continue;
        for (int by = 0; by < n; ++by) {
          for (int bx = 0; bx < n; ++bx) p.Plot(x + col * n + bx, y + row * n + by);
        }
      }
    }
    x += 8 * n;
  }
  return static_cast<int>(text.size()) * 8 * n;
}

void Draw(int x, int y, std::string_view text) {
  if (!Active()) return;
  // The plotter marks the drawn rows as changed when it is destroyed, once for the whole string.
  Plotter p;
  int ax = p.OriginX() + x, ay = p.OriginY() + y;
  if (Stroked()) {
    DrawStroked(p, ax, ay, text);
  } else {
    DrawBitmap(p, ax, ay, text);
  }
}

}  // namespace
}  // namespace pc::graph

void SetTextStyle(Word font, Word direction, Word charSize) {
  pc::graph::State& s = pc::graph::TheState();
  if (font != DefaultFont && font != GothicFont) {
    s.result = GrError;
    font = DefaultFont;
  }
  s.font = font;
  s.direction = direction;
  s.charSize = charSize;
}

Integer TextWidth(std::string_view text) {
  if (!pc::graph::Stroked()) return static_cast<Integer>(text.size() * 8 * pc::graph::CharSize());
  // Units are summed before the single scaling, as in DrawStroked, so the width matches where its
  // pen ends.
  int units = 0;
  for (char c : text) units += pc::graph::StrokeAdvanceUnits(*pc::graph::StrokeGlyph(static_cast<Byte>(c)));
  return static_cast<Integer>(pc::graph::Scale(units));
}

Integer TextHeight(std::string_view text) {
  (void)text;
  if (!pc::graph::Stroked()) return static_cast<Integer>(8 * pc::graph::CharSize());
  const pc::hershey::Font& f = pc::graph::StrokeFont();
  // Measured from capital top to baseline, so strokes below the baseline extend past this height.
  return static_cast<Integer>(pc::graph::Scale(f.baseline - f.capTop));
}

void OutText(std::string_view text) {
  pc::graph::State& s = pc::graph::TheState();
  pc::graph::Draw(s.cpx, s.cpy, text);
  // The position advances even when Draw returned early because graphics is inactive.
  s.cpx += TextWidth(text);
}

void OutTextXY(Integer x, Integer y, std::string_view text) { pc::graph::Draw(x, y, text); }
