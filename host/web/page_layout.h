// How large the picture is drawn on the page, in device pixels: the largest
// whole multiple of the mode's picture (720x540 for text, 640x480 for
// graphics, at 4:3) that fits the room, so that every source pixel covers
// the same number of device pixels; in a room smaller than one of them, the
// largest picture of that shape that fits. With square pixels the picture is
// the source's own size (720x400 or 640x400 text, 640x480 graphics) and its
// multiples.
#pragma once

namespace pc::web {

struct PictureSize {
  int width = 0, height = 0;
  bool operator==(const PictureSize&) const = default;
};

enum class Aspect : unsigned char {
  FourToThree,  // as a VGA monitor shows it
  Square,       // one source pixel a square
};

PictureSize PagePictureSize(int roomWidth, int roomHeight, int sourceWidth, int sourceHeight, Aspect aspect);

}  // namespace pc::web
