// The graphics library: state, viewport and clipping, pixels, lines, bars and
// circles, images. Text lives in graph_text.cpp.
#include "platform/graph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graph_internal.h"
#include "platform/machine.h"
#include "platform/units.h"

namespace pc::graph {

namespace {

// The fill patterns, 8 rows of 8 pixels, bit 7 the leftmost. Our own designs.
constexpr std::array<std::array<Byte, 8>, 12> Patterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // EmptyFill
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // SolidFill
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // LineFill
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // LtSlashFill
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // SlashFill
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},  // BkSlashFill
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // LtBkSlashFill
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // HatchFill
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // XHatchFill
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // InterleaveFill
    {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},  // WideDotFill
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // CloseDotFill
}};

// An image starts with its width less one and its height less one, each as two bytes, low byte
// first.
constexpr int ImageHeaderBytes = 4;

// Two pixels share a byte and each row starts on a new one, so an odd width rounds up: 5 pixels
// take 3 bytes.
int RowBytes(int width) { return (width + 1) / 2; }

}  // namespace

State& TheState() {
  static State state;
  return state;
}

void Reset() { TheState() = State{}; }

bool Active() { return TheState().active; }

// Both corners are inclusive. With clipping off the limit is the whole screen, so a figure may
// then run past the viewport, though its origin still moves with it.
Rect ClipRect() {
  const State& s = TheState();
  Rect r{0, 0, GraphWidth - 1, GraphHeight - 1};
  if (s.clip) {
    r.left = std::max(r.left, s.vx1);
    r.top = std::max(r.top, s.vy1);
    r.right = std::min(r.right, s.vx2);
    r.bottom = std::min(r.bottom, s.vy2);
  }
  return r;
}

void Plotter::Plot(int x, int y) { Plot(x, y, color_); }

// Takes screen coordinates, with the viewport origin already added. A pixel outside the clip
// rectangle is dropped before the framebuffer is indexed, which lets the callers pass points that
// lie off the screen.
void Plotter::Plot(int x, int y, Byte color) {
  if (x < clip_.left || x > clip_.right || y < clip_.top || y > clip_.bottom) return;
  fb_[y * GraphWidth + x] = color;
  Touched(y, y);
}

// Clip rectangle, origin and colour are read once here, so a Plotter must be made after the state
// it is to draw with is set.
Plotter::Plotter()
    : fb_(TheMachine().Framebuffer()),
      clip_(ClipRect()),
      ox_(TheState().vx1),
      oy_(TheState().vy1),
      color_(static_cast<Byte>(TheState().color & 15)) {}

// The rows a figure touched are reported once, when its Plotter goes out of scope, and not pixel
// by pixel.
Plotter::~Plotter() { TheMachine().VideoRowsChanged(top_, bottom_); }

// Bresenham's line in integers, both ends included; dy is kept negative so that one error term
// serves both axes. From (0,0) to (3,1) err starts at 2 and the pixels are (0,0), (1,0), (2,1),
// (3,1). Clipping is left to Plot, so a cut line keeps the slope of the whole one.
void Plotter::LineAbs(int x1, int y1, int x2, int y2) {
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(x1, y1);
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

// Midpoint circle: walks one octant from (0,r) to the diagonal and mirrors each point. The sign of
// d tells whether y stays or steps in. For r = 3 the walk visits (0,3), (1,3), (2,2) and gives 4 +
// 8 + 4 = 16 offsets. A radius of 0 gives the centre alone.
std::vector<CirclePoint> CircleOffsets(int r) {
  std::vector<CirclePoint> pts;
  if (r <= 0) {
    pts.push_back({0, 0});
    return pts;
  }
  int x = 0, y = r, d = 1 - r;
  for (;;) {
    // On an axis or on the diagonal the eight mirror images coincide in pairs, so just four are
    // added and no offset appears twice.
    if (x == 0) {
      pts.insert(pts.end(), {{0, y}, {0, -y}, {y, 0}, {-y, 0}});
    } else if (x == y) {
      pts.insert(pts.end(), {{x, y}, {-x, y}, {x, -y}, {-x, -y}});
    } else {
      pts.insert(pts.end(), {{x, y}, {-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}});
    }
    if (x >= y) break;
    ++x;
    if (d < 0) {
      d += 2 * x + 1;
    } else {
      --y;
      d += 2 * (x - y) + 1;
    }
    // A step can jump over the diagonal: r = 1 goes from (0,1) to (1,0), which the mirroring has
    // already added.
    if (x > y) break;
  }
  return pts;
}

}  // namespace pc::graph

namespace pc {
void ResetGraphics() { graph::Reset(); }
}  // namespace pc

using pc::graph::Plotter;
using pc::graph::TheState;

// An unknown driver sets only the error and leaves a running graphics session as it was. On
// success both arguments are overwritten with the driver and mode in use, and the state starts
// afresh, dropping the earlier viewport, colours and error.
void InitGraph(Integer& driver, Integer& mode, std::string_view path) {
  (void)path;  // every driver is built in
  pc::graph::State& s = TheState();
  if (driver != Detect && driver != VGA) {
    s.result = GrError;
    return;
  }
  driver = VGA;
  mode = VGAHi;
  s = pc::graph::State{};
  s.active = true;
  pc::TheMachine().SetGraphicsMode();
}

// Does nothing outside graphics, so a stray call leaves the text screen alone.
void CloseGraph() {
  if (!TheState().active) return;
  pc::graph::Reset();
  pc::TheMachine().SetTextMode(3);
}

// Reading the result clears it. An error still pending comes before the missing initialisation:
// after a failed first InitGraph, one call gives GrError and the next GrNoInitGraph.
Integer GraphResult() {
  pc::graph::State& s = TheState();
  Integer r = s.active || s.result != GrOk ? s.result : GrNoInitGraph;
  s.result = GrOk;
  return r;
}

Integer GetMaxX() { return pc::GraphWidth - 1; }
Integer GetMaxY() { return pc::GraphHeight - 1; }

// The corners are inclusive screen coordinates and must be in order. A bad viewport is refused
// whole and the old one stays; a good one also takes the current position back to 0,0.
void SetViewPort(Integer x1, Integer y1, Integer x2, Integer y2, bool clip) {
  pc::graph::State& s = TheState();
  if (x1 < 0 || y1 < 0 || x2 > GetMaxX() || y2 > GetMaxY() || x1 > x2 || y1 > y2) {
    s.result = GrError;
    return;
  }
  s.vx1 = x1;
  s.vy1 = y1;
  s.vx2 = x2;
  s.vy2 = y2;
  s.clip = clip;
  s.cpx = s.cpy = 0;
}

// Clears the full screen whatever the viewport, which itself stays in force.
void ClearDevice() {
  pc::graph::State& s = TheState();
  if (!s.active) return;
  Byte* fb = pc::TheMachine().Framebuffer();
  std::memset(fb, s.bkColor & 15, static_cast<std::size_t>(pc::GraphWidth) * pc::GraphHeight);
  s.cpx = s.cpy = 0;
  pc::TheMachine().VideoChanged();
}

// Colours are stored as given and cut to 4 bits when drawn: after SetColor(17), GetColor returns
// 17 but lines come out in colour 1.
void SetColor(Word color) { TheState().color = color; }
Word GetColor() { return TheState().color; }
void SetBkColor(Word color) { TheState().bkColor = color; }

void SetFillStyle(Word pattern, Word color) {
  pc::graph::State& s = TheState();
  // Bar and PieSlice index the pattern table with the stored value unchecked, so it must be
  // refused here.
  if (pattern > CloseDotFill) {
    s.result = GrError;
    return;
  }
  s.fillPattern = pattern;
  s.fillColor = color;
}

void MoveTo(Integer x, Integer y) {
  TheState().cpx = x;
  TheState().cpy = y;
}
Integer GetX() { return static_cast<Integer>(TheState().cpx); }
Integer GetY() { return static_cast<Integer>(TheState().cpy); }

// Draws in the colour passed, not the current one; the position is relative to the viewport.
void PutPixel(Integer x, Integer y, Word color) {
  if (!pc::graph::Active()) return;
  Plotter p;
  p.Plot(p.OriginX() + x, p.OriginY() + y, static_cast<Byte>(color & 15));
}

void Line(Integer x1, Integer y1, Integer x2, Integer y2) {
  if (!pc::graph::Active()) return;
  Plotter p;
  p.LineAbs(p.OriginX() + x1, p.OriginY() + y1, p.OriginX() + x2, p.OriginY() + y2);
}

// Takes opposite corners in either order and clips them before the loops. The pattern is aligned
// to the screen, not to the bar, so bars side by side join without a seam. Clear pattern bits are
// painted in the background colour, covering what was there.
void Bar(Integer x1, Integer y1, Integer x2, Integer y2) {
  const pc::graph::State& s = TheState();
  if (!s.active) return;
  pc::graph::Rect c = pc::graph::ClipRect();
  int left = std::max(s.vx1 + std::min(x1, x2), c.left);
  int right = std::min(s.vx1 + std::max(x1, x2), c.right);
  int top = std::max(s.vy1 + std::min(y1, y2), c.top);
  int bottom = std::min(s.vy1 + std::max(y1, y2), c.bottom);
  const auto& pattern = pc::graph::Patterns[s.fillPattern];
  Byte fill = static_cast<Byte>(s.fillColor & 15), back = static_cast<Byte>(s.bkColor & 15);
  Byte* fb = pc::TheMachine().Framebuffer();
  for (int y = top; y <= bottom; ++y) {
    Byte bits = pattern[y & 7];
    Byte* row = fb + y * pc::GraphWidth;
    if (left > right) break;
    // A row of one colour is filled in a single call, with the same result as the loop below.
    if (bits == 0xFF || bits == 0x00) {
      std::memset(row + left, bits ? fill : back, static_cast<std::size_t>(right - left + 1));
      continue;
    }
    for (int x = left; x <= right; ++x) row[x] = (bits >> (7 - (x & 7))) & 1 ? fill : back;
  }
  if (left <= right) {
    pc::TheMachine().VideoRowsChanged(top, bottom);
  } else {
    // Nothing was drawn, yet top to bottom may still span real rows, so an empty range is passed
    // instead.
    pc::TheMachine().VideoRowsChanged(0, -1);
  }
}

void Rectangle(Integer x1, Integer y1, Integer x2, Integer y2) {
  if (!pc::graph::Active()) return;
  Plotter p;
  int l = p.OriginX() + x1, t = p.OriginY() + y1, r = p.OriginX() + x2, b = p.OriginY() + y2;
  p.LineAbs(l, t, r, t);
  p.LineAbs(l, b, r, b);
  p.LineAbs(l, t, l, b);
  p.LineAbs(r, t, r, b);
}

void Circle(Integer x, Integer y, Word radius) {
  if (!pc::graph::Active()) return;
  Plotter p;
  int cx = p.OriginX() + x, cy = p.OriginY() + y;
  for (const auto& pt : pc::graph::CircleOffsets(radius)) p.Plot(cx + pt.dx, cy + pt.dy);
}

namespace {

// Degrees counter-clockwise from three o'clock of an offset (y down).
double AngleOf(int dx, int dy) {
  // dy is negated because screen rows grow downwards. atan2 gives -180 to 180, so negatives move
  // up a turn: straight down is -90 and becomes 270.
  double a = std::atan2(-static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / 3.14159265358979323846;
  return a < 0 ? a + 360.0 : a;
}

struct Sector {
  bool whole = false;
  double start = 0, end = 0;  // in [0, 360)
  bool Contains(int dx, int dy) const {
    if (whole || (dx == 0 && dy == 0)) return true;
    double a = AngleOf(dx, dy);
    // A sector may pass through 0: from 300 to 30 it holds both 350 and 10.
    return start <= end ? a >= start && a <= end : a >= start || a <= end;
  }
};

}  // namespace

void PieSlice(Integer x, Integer y, Word startAngle, Word endAngle, Word radius) {
  const pc::graph::State& s = TheState();
  if (!s.active) return;
  Sector sector;
  // Must be judged before the angles are reduced, as 0 to 360 would otherwise look like 0 to 0.
  // Equal angles as passed are no full circle but a single ray.
  sector.whole = endAngle >= startAngle + 360 || (startAngle % 360 == endAngle % 360 && startAngle != endAngle);
  sector.start = startAngle % 360;
  sector.end = endAngle % 360;
  int r = radius;
  std::vector<pc::graph::CirclePoint> outline = pc::graph::CircleOffsets(r);

  // The fill covers, on each row, the span between the outline's pixels.
  std::vector<int> span(static_cast<std::size_t>(2 * r + 1), -1);
  // Keeps the widest offset of each row. For r = 3, rows 0 to 3 from the centre get 3, 3, 2 and 1.
  for (const auto& pt : outline) {
    int& w = span[static_cast<std::size_t>(pt.dy + r)];
    w = std::max(w, std::abs(pt.dx));
  }
  Plotter p;
  int cx = p.OriginX() + x, cy = p.OriginY() + y;
  const auto& pattern = pc::graph::Patterns[s.fillPattern];
  Byte fill = static_cast<Byte>(s.fillColor & 15), back = static_cast<Byte>(s.bkColor & 15);
  // Only the rows and columns inside the clip rectangle are visited, so a huge
  // radius costs no more than the screen.
  const pc::graph::Rect& c = p.Clip();
  for (int dy = std::max(-r, c.top - cy); dy <= std::min(r, c.bottom - cy); ++dy) {
    int w = span[static_cast<std::size_t>(dy + r)];
    int ay = cy + dy;
    Byte bits = pattern[ay & 7];
    for (int dx = std::max(-w, c.left - cx); dx <= std::min(w, c.right - cx); ++dx) {
      if (!sector.Contains(dx, dy)) continue;
      int ax = cx + dx;
      p.Plot(ax, ay, (bits >> (7 - (ax & 7))) & 1 ? fill : back);
    }
  }
  // Comes after the fill, which covers the same pixels, so that the edge shows in the current
  // colour.
  for (const auto& pt : outline) {
    if (sector.Contains(pt.dx, pt.dy)) p.Plot(cx + pt.dx, cy + pt.dy);
  }
  if (!sector.whole) {
    // The two radii that close the slice; a full circle has none. At 30 degrees and radius 10 the
    // end lies 9 right of the centre and 5 above it.
    for (double a : {sector.start, sector.end}) {
      double rad = a * 3.14159265358979323846 / 180.0;
      int ex = cx + static_cast<int>(std::lround(r * std::cos(rad)));
      int ey = cy - static_cast<int>(std::lround(r * std::sin(rad)));
      p.LineAbs(cx, cy, ex, ey);
    }
  }
}

// Gives 0 when the size does not fit in 16 bits. 100 by 100 pixels take 4 + 50 * 100 = 5004 bytes;
// the full screen would take 153604 and gives 0.
Word ImageSize(Integer x1, Integer y1, Integer x2, Integer y2) {
  long w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  long bytes = pc::graph::ImageHeaderBytes + pc::graph::RowBytes(static_cast<int>(w)) * h;
  return bytes > 0xFFFF ? 0 : static_cast<Word>(bytes);
}

// The buffer must hold ImageSize bytes for the same corners; when that is 0, it is left untouched.
// The viewport moves the area but does not clip it.
void GetImage(Integer x1, Integer y1, Integer x2, Integer y2, void* bitmap) {
  const pc::graph::State& s = TheState();
  if (!s.active || ImageSize(x1, y1, x2, y2) == 0) return;
  int left = s.vx1 + std::min(x1, x2), top = s.vy1 + std::min(y1, y2);
  int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  auto* out = static_cast<Byte*>(bitmap);
  out[0] = static_cast<Byte>((w - 1) & 0xFF);
  out[1] = static_cast<Byte>((w - 1) >> 8);
  out[2] = static_cast<Byte>((h - 1) & 0xFF);
  out[3] = static_cast<Byte>((h - 1) >> 8);
  Byte* data = out + pc::graph::ImageHeaderBytes;
  const Byte* fb = pc::TheMachine().Framebuffer();
  int rowBytes = pc::graph::RowBytes(w);
  // Pixels are ORed in below, so the bytes must start at zero; those off the screen then stay
  // colour 0.
  std::memset(data, 0, static_cast<std::size_t>(rowBytes) * h);
  for (int row = 0; row < h; ++row) {
    int ay = top + row;
    if (ay < 0 || ay >= pc::GraphHeight) continue;
    for (int col = 0; col < w; ++col) {
      int ax = left + col;
      if (ax < 0 || ax >= pc::GraphWidth) continue;
      Byte c = fb[ay * pc::GraphWidth + ax] & 15;
      // The left pixel of each pair goes in the high four bits.
      data[row * rowBytes + col / 2] |= col % 2 == 0 ? static_cast<Byte>(c << 4) : c;
    }
  }
}

// The size comes from the image's own header, so the buffer must hold all the rows it announces.
// An unknown op draws nothing and sets no error.
void PutImage(Integer x, Integer y, const void* bitmap, Word op) {
  if (!pc::graph::Active() || op > NotPut) return;
  const auto* in = static_cast<const Byte*>(bitmap);
  int w = (in[0] | in[1] << 8) + 1, h = (in[2] | in[3] << 8) + 1;
  const Byte* data = in + pc::graph::ImageHeaderBytes;
  int rowBytes = pc::graph::RowBytes(w);
  Plotter p;
  pc::graph::Rect c = p.Clip();
  Byte* fb = pc::TheMachine().Framebuffer();
  int left = p.OriginX() + x, top = p.OriginY() + y;
  // The loop writes to the framebuffer without Plot, so the rows must be noted here for the
  // Plotter to report.
  p.Touched(std::max(top, c.top), std::min(top + h - 1, c.bottom));
  for (int row = 0; row < h; ++row) {
    int ay = top + row;
    if (ay < c.top || ay > c.bottom) continue;
    for (int col = 0; col < w; ++col) {
      int ax = left + col;
      if (ax < c.left || ax > c.right) continue;
      Byte b = data[row * rowBytes + col / 2];
      Byte src = col % 2 == 0 ? b >> 4 : b & 15;
      Byte& dst = fb[ay * pc::GraphWidth + ax];
      switch (op) {
        case CopyPut: dst = src; break;
        case XORPut: dst = dst ^ src; break;
        case OrPut: dst = dst | src; break;
        case AndPut: dst = dst & src; break;
        // The mask keeps the inverse within 0 to 15: colour 5 becomes 10.
        default: dst = ~src & 15; break;
      }
    }
  }
}
