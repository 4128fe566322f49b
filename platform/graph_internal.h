// The graphics library's own state and drawing helpers, shared by its source
// files. Not for programs: they use graph.h.
#pragma once
#include <algorithm>
#include <vector>

#include "platform/machine.h"
#include "platform/types.h"

namespace pc::graph {

struct State {
  bool active = false;         // between InitGraph and CloseGraph
  Integer result = 0;          // for GraphResult
  int vx1 = 0, vy1 = 0, vx2 = GraphWidth - 1, vy2 = GraphHeight - 1;  // viewport, screen coordinates
  bool clip = true;
  int cpx = 0, cpy = 0;        // current position, viewport coordinates
  Word color = 15, bkColor = 0;
  Word fillPattern = 1, fillColor = 15;
  Word font = 0, direction = 0, charSize = 1;
};

State& TheState();
void Reset();
bool Active();

struct Rect {
  int left, top, right, bottom;  // screen coordinates, all included
};
// Where drawing may go: the viewport within the screen when clipping is on,
// else the screen.
Rect ClipRect();

// Draws into the framebuffer in screen coordinates, clipped, in the drawing
// colour; marks the rows it drew on changed once, when it goes.
class Plotter {
 public:
  Plotter();
  ~Plotter();
  Plotter(const Plotter&) = delete;
  Plotter& operator=(const Plotter&) = delete;

  int OriginX() const { return ox_; }
  int OriginY() const { return oy_; }
  const Rect& Clip() const { return clip_; }
  void Plot(int x, int y);
  void Plot(int x, int y, Byte color);
  void LineAbs(int x1, int y1, int x2, int y2);
  // Rows top..bottom were drawn on other than through Plot.
  void Touched(int top, int bottom) {
    top_ = std::min(top_, top);
    bottom_ = std::max(bottom_, bottom);
  }

 private:
  Byte* fb_;
  Rect clip_;
  int ox_, oy_;
  Byte color_;
  int top_ = GraphHeight, bottom_ = -1;  // the rows drawn on
};

struct CirclePoint {
  int dx, dy;
};
// The pixels of a circle round (0, 0), each once: midpoint rule, 1:1 aspect.
std::vector<CirclePoint> CircleOffsets(int radius);

}  // namespace pc::graph
