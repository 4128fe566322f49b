#include "host/web/page_layout.h"

#include <algorithm>

namespace pc::web {

PictureSize PagePictureSize(int roomWidth, int roomHeight, int sourceWidth, int sourceHeight, Aspect aspect) {
  if (roomWidth <= 0 || roomHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return {};
  int unitW = sourceWidth;
  int unitH = aspect == Aspect::Square ? sourceHeight : sourceWidth * 3 / 4;
  int k = std::min(roomWidth / unitW, roomHeight / unitH);
  if (k >= 1) return {unitW * k, unitH * k};
  // Smaller than one picture: the largest of its shape that fits.
  long long w = roomWidth, h = w * unitH / unitW;
  if (h > roomHeight) {
    h = roomHeight;
    w = h * unitW / unitH;
  }
  return {static_cast<int>(std::max(1LL, w)), static_cast<int>(std::max(1LL, h))};
}

}  // namespace pc::web
