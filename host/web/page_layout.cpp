/*
 * Fits the mode's shape to the room in whole numbers, then weighs that fit against the largest
 * whole multiple; a room or source without size gives 0x0.
 */
#include "host/web/page_layout.h"

#include <algorithm>

namespace pc::web {

PictureSize PagePictureSize(int roomWidth, int roomHeight, int sourceWidth, int sourceHeight, Aspect aspect,
                            bool wholeOnly) {
  if (roomWidth <= 0 || roomHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return {};
  const long long unitW = sourceWidth;
  const long long unitH = aspect == Aspect::Square ? sourceHeight : sourceWidth * 3LL / 4;
  // The largest of its shape that fits.
  long long w = roomWidth, h = w * unitH / unitW;
  if (h > roomHeight) {
    h = roomHeight;
    w = h * unitW / unitH;
  }
  const long long k = std::min(roomWidth / unitW, roomHeight / unitH);
  // Text at 4:3 in a 1500x1100 room: the fit is 1466x1100, k is 2, and 1440 passes 0.85 * 1466, so
  // 1440x1080.
  if (k >= 1 && (wholeOnly || static_cast<double>(k * unitW) >= WholeShare * static_cast<double>(w))) {
    return {static_cast<int>(unitW * k), static_cast<int>(unitH * k)};
  }
  return {static_cast<int>(std::max(1LL, w)), static_cast<int>(std::max(1LL, h))};
}

}  // namespace pc::web
