// How large the picture is drawn on the page, in device pixels. By default
// the largest picture of the mode's shape (720x540 for text, 640x480 for
// graphics, at 4:3) that fits the room; but a whole multiple of it, where
// one fills most of the room (WholeShare of the side that limits), so that
// every source pixel covers the same number of device pixels. With
// `wholeOnly` (the page's "Whole pixels only") the largest whole multiple
// that fits; in a room smaller than one picture, the largest that fits.
// With square pixels the picture is the source's own shape (720x400 or
// 640x400 text, 640x480 graphics).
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

// The share of the room's limiting side a whole multiple must fill to be
// chosen over the largest picture that fits.
constexpr double WholeShare = 0.85;

PictureSize PagePictureSize(int roomWidth, int roomHeight, int sourceWidth, int sourceHeight, Aspect aspect,
                            bool wholeOnly = false);

}  // namespace pc::web
