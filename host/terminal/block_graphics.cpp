#include "host/terminal/block_graphics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/vga_palette.h"

namespace pc::terminal {
namespace {

constexpr int MaxBlocks = 6;
using Histogram = std::array<int, 16>;

// How much more a pixel of a colour counts when the colour is rare in its
// cell (1.0 more for a lone pixel, nothing for a cell of one colour): in a
// cell of three colours the two that stay are the area's and the thin one.
constexpr double RarityBoost = 1.0;
// How much a pixel of a line one pixel thin counts against one of an area:
// three times, so that a hairline of a caption or a ring through a block
// wins it when it covers about a quarter of it.
constexpr int ThinLineWeight = 3;
// A straight line one pixel thin and this long or longer (the arena's
// edges, the dotted box's frame) counts twice as much as a block is across
// it, so it wins every block it crosses and stays whole, also where it parts
// two other colours (the arena's blue from the black around it); a
// caption's strokes are shorter.
constexpr int LongLineRun = 16;  // pixels on either side
// How far from a cell's own pixels its choice looks: a long line's run, and
// the pixel beside that.
constexpr int NeighbourReach = LongLineRun + 1;

// How different two colours look, 0..1: RGB distance weighted for the eye.
struct ColorDistances {
  std::array<std::array<double, 16>, 16> d{};
  ColorDistances() {
    for (int a = 0; a < 16; ++a) {
      for (int b = 0; b < 16; ++b) {
        double dr = VgaPalette[a].r - VgaPalette[b].r;
        double dg = VgaPalette[a].g - VgaPalette[b].g;
        double db = VgaPalette[a].b - VgaPalette[b].b;
        d[a][b] = std::sqrt((2 * dr * dr + 4 * dg * dg + 3 * db * db) / 9) / 255.0;
      }
    }
  }
};
const ColorDistances Distance;

// The cell's colours and blocks.
struct CellChoice {
  Byte fg = 0, bg = 0;
  unsigned mask = 0;  // blocks in fg
};

// Chooses the two colours of a cell and which blocks show which, from the
// weighted pixel counts of each block: of every pair of the colours present,
// the one whose blocks, each given the nearer of the two, differ least from
// the pixels, each difference weighed by the pixel's weight and how far
// apart the colours look. A colour of the pair that is present but wins no
// block gets the block where it costs least when it is a line (some of its
// pixels lie on a stroke at most two pixels thin: `onAStroke`), so a line or
// a ring through a cell never vanishes from it.
CellChoice ChooseCell(const std::array<Histogram, MaxBlocks>& blocks, int n, const auto& onAStroke) {
  Histogram total{};
  int area = 0;
  for (int k = 0; k < n; ++k) {
    for (int c = 0; c < 16; ++c) total[c] += blocks[k][c];
  }
  std::array<int, 16> present{};
  int count = 0;
  for (int c = 0; c < 16; ++c) {
    area += total[c];
    if (total[c] > 0) present[count++] = c;
  }
  if (count <= 1) return {0, static_cast<Byte>(count == 1 ? present[0] : 0), 0};
  std::array<double, 16> weight{};
  for (int c = 0; c < 16; ++c) weight[c] = 1.0 + RarityBoost * (1.0 - static_cast<double>(total[c]) / area);
  // What block k costs shown in colour p, and in q.
  auto costs = [&](int k, int p, int q) {
    std::pair<double, double> cost{0, 0};
    for (int x = 0; x < count; ++x) {
      int c = present[x];
      double w = blocks[k][c] * weight[c];
      cost.first += w * Distance.d[c][p];
      cost.second += w * Distance.d[c][q];
    }
    return cost;
  };
  const unsigned all = (1u << n) - 1;
  double best = 0;
  CellChoice choice;
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      int p = present[i], q = present[j];
      std::array<std::pair<double, double>, MaxBlocks> cost{};
      double sum = 0;
      unsigned mask = 0;  // blocks in q
      for (int k = 0; k < n; ++k) {
        cost[k] = costs(k, p, q);
        if (cost[k].second < cost[k].first) mask |= 1u << k;
        sum += std::min(cost[k].first, cost[k].second);
      }
      // Only a line: an area that lost every block to another (the edge of
      // the arena, a strip of black margin through the two half blocks of a
      // cell; or a long line through both) handed one back in every cell
      // along the edge would make it dashed.
      const int missing = mask == 0 ? q : p;
      if ((mask == 0 || mask == all) && onAStroke(missing)) {
        int take = -1;
        double extra = 0;
        for (int k = 0; k < n; ++k) {
          if (blocks[k][missing] == 0) continue;
          double more = std::abs(cost[k].second - cost[k].first);
          if (take < 0 || more < extra) {
            take = k;
            extra = more;
          }
        }
        if (take >= 0) {
          mask ^= 1u << take;
          sum += extra;
        }
      }
      if ((i == 0 && j == 1) || sum < best) {
        best = sum;
        choice = {static_cast<Byte>(q), static_cast<Byte>(p), mask};
      }
    }
  }
  return choice;
}

Byte Pixel(const Byte* fb, int x, int y) { return fb[static_cast<std::ptrdiff_t>(y) * GraphWidth + x] & 15; }

// No pixel around (x,y), diagonals included, has colour c.
bool Isolated(const Byte* fb, int x, int y, Byte c) {
  if (x > 0 && Pixel(fb, x - 1, y) == c) return false;
  if (x + 1 < GraphWidth && Pixel(fb, x + 1, y) == c) return false;
  for (int dy : {-1, 1}) {
    int yy = y + dy;
    if (yy < 0 || yy >= GraphHeight) continue;
    for (int dx = -1; dx <= 1; ++dx) {
      int xx = x + dx;
      if (xx >= 0 && xx < GraphWidth && Pixel(fb, xx, yy) == c) return false;
    }
  }
  return true;
}

bool Is(const Byte* fb, int x, int y, Byte c) {
  return x >= 0 && x < GraphWidth && y >= 0 && y < GraphHeight && Pixel(fb, x, y) == c;
}

// Pixel (x,y) of colour c lies on a stroke: its colour's run through it
// across or down is at most two pixels (a line, a ring, a caption's stroke;
// not the edge of an area).
bool OnAStroke(const Byte* fb, int x, int y, Byte c) {
  auto run = [&](int dx, int dy) {
    int n = 1;
    for (int k = 1; k <= 2 && Is(fb, x + k * dx, y + k * dy, c); ++k) ++n;
    for (int k = 1; k <= 2 && Is(fb, x - k * dx, y - k * dy, c); ++k) ++n;
    return n;
  };
  return run(1, 0) <= 2 || run(0, 1) <= 2;
}

// The weight of pixel (x,y) of colour c in a block of bw x bh pixels: 1 for
// a pixel of an area, ThinLineWeight for one of a line one pixel thin,
// twice the block's size across the line for one of a long straight line.
int LineWeight(const Byte* fb, int x, int y, Byte c, int bw, int bh) {
  bool across = !Is(fb, x, y - 1, c) && !Is(fb, x, y + 1, c);  // in a line going across
  bool down = !Is(fb, x - 1, y, c) && !Is(fb, x + 1, y, c);
  if (!across && !down) return 1;
  auto straight = [&](int dx, int dy) {
    for (int k = -LongLineRun; k <= LongLineRun; ++k) {
      int xx = x + k * dx, yy = y + k * dy;
      if (!Is(fb, xx, yy, c) || Is(fb, xx + dy, yy + dx, c) || Is(fb, xx - dy, yy - dx, c)) return false;
    }
    return true;
  };
  int w = ThinLineWeight;
  if (across && straight(1, 0)) w = std::max(w, 2 * bh);
  if (down && straight(0, 1)) w = std::max(w, 2 * bw);
  return w;
}

// A 4x4 ordered dither over the grid of blocks: the share of blocks that
// show a texture follows its density, spread evenly.
double OrderedThreshold(int bx, int by) {
  static constexpr std::array<int, 16> Bayer{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  return (Bayer[(by & 3) * 4 + (bx & 3)] + 0.5) / 16;
}

}  // namespace

char32_t BlockGlyph(BlockGlyphs glyphs, unsigned mask) {
  switch (glyphs) {
    case BlockGlyphs::HalfBlocks: {
      static constexpr std::array<char32_t, 4> Half{U' ', U'\u2580', U'\u2584', U'\u2588'};
      return Half[mask & 3];
    }
    case BlockGlyphs::Quadrants: {
      // Bit 0 top left, 1 top right, 2 bottom left, 3 bottom right.
      static constexpr std::array<char32_t, 16> Quad{
          U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
          U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
      return Quad[mask & 15];
    }
    case BlockGlyphs::Sextants: {
      mask &= 63;
      // The sextant characters leave out the four patterns the block
      // elements already have.
      if (mask == 0) return U' ';
      if (mask == 63) return U'\u2588';
      if (mask == 21) return U'\u258C';
      if (mask == 42) return U'\u2590';
      return static_cast<char32_t>(0x1FB00 + mask - 1 - (mask > 21 ? 1 : 0) - (mask > 42 ? 1 : 0));
    }
  }
  return U' ';
}

namespace {

// How the picture lies on cols x rows cells: the cells it covers, its size
// in blocks, and the framebuffer pixels each block column and row starts at.
struct Layout {
  BlockShape shape;
  int cellsAcross = 0, cellsDown = 0;
  int x0 = 0, y0 = 0;  // its top left cell
  int w = 0, h = 0;    // in blocks
  std::vector<int> xs, ys;

  Layout(BlockGlyphs glyphs, int cols, int rows) : shape(ShapeOf(glyphs)) {
    // A cell is twice as high as wide: 4:3 is 8 cells across for 3 down.
    cellsAcross = std::min(cols, rows * 8 / 3);
    w = cellsAcross * shape.across;
    h = cellsAcross * 3 * shape.down / 8;
    cellsDown = (h + shape.down - 1) / shape.down;
    x0 = (cols - cellsAcross) / 2;
    y0 = (rows - cellsDown) / 2;
    if (w <= 0 || h <= 0) return;
    xs.resize(static_cast<std::size_t>(w) + 1);
    ys.resize(static_cast<std::size_t>(h) + 1);
    for (int i = 0; i <= w; ++i) xs[i] = i * GraphWidth / w;
    for (int j = 0; j <= h; ++j) ys[j] = j * GraphHeight / h;
  }
  ImageRect Placed() const { return {x0 * shape.across, y0 * shape.down, w, h, shape.across, shape.down}; }
  // The framebuffer pixels the blocks of cell column cx (row cy) cover.
  std::pair<int, int> Columns(int cx) const {
    return {xs[cx * shape.across], std::max(xs[(cx + 1) * shape.across], xs[(cx + 1) * shape.across - 1] + 1)};
  }
  std::pair<int, int> Rows(int cy) const {
    const int bottom = std::min((cy + 1) * shape.down, h);
    return {ys[cy * shape.down], std::max(ys[bottom], ys[bottom - 1] + 1)};
  }
};

// Chooses the colours and blocks of cell cx,cy of the picture from the
// framebuffer: from the pixels of the cell's blocks and those at most
// NeighbourReach around them.
void ComposeCell(const Byte* fb, BlockGlyphs glyphs, const Layout& l, int cx, int cy, Frame& frame) {
  const BlockShape shape = l.shape;
  const std::vector<int>& xs = l.xs;
  const std::vector<int>& ys = l.ys;
  const int h = l.h;
  const int n = shape.across * shape.down;
  const unsigned all = (1u << n) - 1;
  std::array<Histogram, MaxBlocks> blocks{};
  Histogram texture{};
  int area = 0;
  for (int k = 0; k < n; ++k) {
    Histogram& hist = blocks[k];
    hist.fill(0);
    int bx = cx * shape.across + k % shape.across;
    int by = cy * shape.down + k / shape.across;
    if (by >= h) {
      hist[0] = 1;  // below the picture: the black of the margin
      continue;
    }
    int px0 = xs[bx], px1 = std::max(xs[bx + 1], px0 + 1);
    int py0 = ys[by], py1 = std::max(ys[by + 1], py0 + 1);
    area += (px1 - px0) * (py1 - py0);
    for (int y = py0; y < py1; ++y) {
      for (int x = px0; x < px1; ++x) {
        Byte c = Pixel(fb, x, y);
        if (Isolated(fb, x, y, c)) {
          // A pixel with no neighbour of its colour is a dot of a
          // pattern (the title's dotted box), not a line: it counts
          // as what it stands in, and its colour as texture.
          ++texture[c];
          c = Pixel(fb, x > 0 ? x - 1 : x + 1, y);
        }
        hist[c] += LineWeight(fb, x, y, c, px1 - px0, py1 - py0);
      }
    }
  }
  // Looked at only for a colour about to be handed a block back.
  auto onAStroke = [&](int colour) {
    const int cx0 = xs[cx * shape.across], cx1 = std::max(xs[(cx + 1) * shape.across], cx0 + 1);
    const int bottom = std::min((cy + 1) * shape.down, h);
    const int cy0 = ys[cy * shape.down], cy1 = std::max(ys[bottom], cy0 + 1);
    for (int y = cy0; y < cy1; ++y) {
      for (int x = cx0; x < cx1; ++x) {
        if (Pixel(fb, x, y) == colour && OnAStroke(fb, x, y, static_cast<Byte>(colour))) return true;
      }
    }
    return false;
  };
  CellChoice c = ChooseCell(blocks, n, onAStroke);
  unsigned mask = c.mask;
  Byte fg = c.fg, bg = c.bg;
  if (mask == 0 || mask == all) {
    // A plain cell shows the texture on it as dots in an ordered
    // pattern of blocks, as dense as the texture.
    Byte plain = mask == 0 ? bg : fg;
    int best = -1;
    for (int t = 0; t < 16; ++t) {
      if (t != plain && texture[t] > 0 && (best < 0 || texture[t] > texture[best])) best = t;
    }
    mask = 0;
    bg = plain;
    if (best >= 0 && area > 0) {
      double density = static_cast<double>(texture[best]) / area;
      for (int k = 0; k < n; ++k) {
        int bx = cx * shape.across + k % shape.across;
        int by = cy * shape.down + k / shape.across;
        if (density > OrderedThreshold(bx, by)) mask |= 1u << k;
      }
      fg = static_cast<Byte>(best);
    }
    if (mask == 0) {
      frame.At(l.x0 + cx, l.y0 + cy) = Cell{U' ', AnyColor, bg};
      return;
    }
  }
  // Of the two ways to draw the cell, the one with less ink, or with
  // the top left block inked when they tie (upper half, left half).
  int ink = std::popcount(mask);
  if (2 * ink > n || (2 * ink == n && !(mask & 1))) {
    mask = ~mask & all;
    std::swap(fg, bg);
  }
frame.At(l.x0 + cx, l.y0 + cy) = Cell{BlockGlyph(glyphs, mask), fg, bg};
}

// Blank cells on the black of a monitor's border, whatever the terminal's
// own background.
void ClearToBorder(int cols, int rows, Frame& frame) {
  frame.Resize(cols, rows);
  frame.cursorVisible = false;
  for (Cell& cell : frame.cells) cell.bg = 0;
}

}  // namespace

ImageRect ComposeBlocks(const DisplayView& view, BlockGlyphs glyphs, int cols, int rows, Frame& frame) {
  ClearToBorder(cols, rows, frame);
  const Layout layout(glyphs, cols, rows);
  if (layout.w <= 0 || layout.h <= 0) return layout.Placed();
  for (int cy = 0; cy < layout.cellsDown; ++cy) {
    for (int cx = 0; cx < layout.cellsAcross; ++cx) ComposeCell(view.framebuffer, glyphs, layout, cx, cy, frame);
  }
  return layout.Placed();
}

const Frame& BlockPicture::Compose(const DisplayView& view, BlockGlyphs glyphs, int cols, int rows) {
  const Layout layout(glyphs, cols, rows);
  placed_ = layout.Placed();
  const bool same = valid_ && glyphs == glyphs_ && cols == frame_.cols && rows == frame_.rows;
  if (!same) changes_.Reset();
  glyphs_ = glyphs;
  valid_ = true;
  // Changes closer than a cell's reach apart are one rectangle: they would
  // mostly ask for the same cells again.
  const std::vector<PixelRect>& changed = changes_.Update(view, 2 * NeighbourReach);
  if (!same || layout.w <= 0 || layout.h <= 0) {
    ComposeBlocks(view, glyphs, cols, rows, frame_);
    return frame_;
  }
  // Every cell whose pixels, or those around them that weigh in, changed.
  redo_.assign(static_cast<std::size_t>(layout.cellsAcross) * layout.cellsDown, false);
  for (const PixelRect& r : changed) {
    const int x0 = r.x0 - NeighbourReach, x1 = r.x1 + NeighbourReach;
    const int y0 = r.y0 - NeighbourReach, y1 = r.y1 + NeighbourReach;
    for (int cy = 0; cy < layout.cellsDown; ++cy) {
      auto [top, bottom] = layout.Rows(cy);
      if (bottom <= y0 || top >= y1) continue;
      for (int cx = 0; cx < layout.cellsAcross; ++cx) {
        auto [left, right] = layout.Columns(cx);
        if (right <= x0 || left >= x1) continue;
        std::vector<bool>::reference redo = redo_[static_cast<std::size_t>(cy) * layout.cellsAcross + cx];
        if (redo) continue;
        redo = true;
        ComposeCell(view.framebuffer, glyphs, layout, cx, cy, frame_);
      }
    }
  }
  return frame_;
}

}  // namespace pc::terminal
