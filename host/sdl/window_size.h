// The size the window first appears at, for the mode the program has set by
// then: the largest whole multiple of the picture that fits 90% of the
// desktop's usable area (1440x1080 for text, 1280x960 for graphics on a
// 1920x1200 desktop), else the largest 4:3 size that does.
#pragma once
#include <algorithm>

#include "host/scaling/picture_scaler.h"

namespace pc::sdl {

struct WindowSize {
  int w = 0, h = 0;
  bool operator==(const WindowSize&) const = default;
};

inline WindowSize FirstWindowSize(int usableW, int usableH, bool graphics) {
  const int unitW = graphics ? 640 : 720, unitH = graphics ? 480 : 540;
  const int roomW = usableW * 9 / 10, roomH = usableH * 9 / 10;
  const int k = std::max(1, std::min(roomW / unitW, roomH / unitH));
  WindowSize size{unitW * k, unitH * k};
  if (k == 1) {
    scaling::Rect fit = scaling::PictureRect(roomW, roomH);
    if (fit.w > size.w) size = {fit.w, fit.h};
  }
  return size;
}

}  // namespace pc::sdl
