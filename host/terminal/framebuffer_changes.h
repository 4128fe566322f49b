// Which pixels of the graphics screen changed since the terminal was last
// given a picture of it: the rows the display marks as written since then
// (DisplayView::RowVersion), each compared with a copy of the framebuffer as
// it was, so that a put undone before the next frame (the title's ball is
// put and taken away again) costs nothing. The block, sixel and kitty
// pictures each keep one.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace pc::terminal {

// Pixels [x0, x1) x [y0, y1).
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  long long Area() const { return Empty() ? 0 : static_cast<long long>(x1 - x0) * (y1 - y0); }
  bool operator==(const PixelRect&) const = default;
};

class FramebufferChanges {
 public:
  // The next Update finds the whole screen changed (no picture shown yet,
  // or it was drawn again whole).
  void Reset() { valid_ = false; }

  // Brings the copy up to the framebuffer of `view` and returns rectangles
  // that cover every pixel that differs from it: rows with changes at most
  // `gap` rows apart go in one band, and within a band the changes at most
  // `gap` pixels apart across in one rectangle. One rectangle of the whole
  // screen after Reset; none when nothing changed.
  const std::vector<PixelRect>& Update(const DisplayView& view, int gap);

 private:
  std::vector<Byte> copy_;
  std::uint64_t version_ = 0;
  bool valid_ = false;
  // Work space: each row's runs of changed pixels, and the rectangles.
  std::vector<std::vector<PixelRect>> rowRuns_;
  std::vector<PixelRect> band_, rects_;
};

}  // namespace pc::terminal
