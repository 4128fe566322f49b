// The graphics screen as a sixel image (DEC's bitmap graphics, which xterm,
// foot, WezTerm, mlterm, Konsole and others draw).
#pragma once
#include <string>
#include <vector>

#include "host/terminal/framebuffer_changes.h"
#include "host/terminal/image_rect.h"

namespace pc::terminal {

// The size of the image of the framebuffer on at most maxWidth x maxHeight
// pixels: 640x480 where it fits, else scaled down with its 4:3 shape kept;
// the height a multiple of 6, so that the image ends on a band. In pixels,
// its top left at 0,0.
ImageRect SixelSize(int maxWidth, int maxHeight);

// A sixel image of the framebuffer, at most maxWidth x maxHeight pixels
// (scaled down when it must, each pixel taking the rarest colour of those it
// covers, so that one-pixel lines stay visible), placed at the terminal
// cursor. Returns the image's place in pixels (its top left at the cursor);
// the caller sets the cell size.
ImageRect EncodeSixel(const DisplayView& view, int maxWidth, int maxHeight, std::string& out);

// The part `part` of the image of size `image` (SixelSize) as a sixel
// image of its own, placed at the terminal cursor. Every pixel of the part
// is drawn in its colour; its height is a multiple of 6.
void EncodeSixelPart(const DisplayView& view, const ImageRect& image, const PixelRect& part, std::string& out);

// The graphics screen as sixel images at the top left of the terminal:
// the whole image first, then only the parts that changed, each a sixel
// image at the top left of a cell. A sixel image's top left is the cursor
// cell's, and it is drawn in bands of 6 pixel rows, so a part starts on a
// cell's edge, reaches down a multiple of 6 rows and stays within the
// whole image (a cell whose height is no multiple of 6 starts it higher up
// when it would end below): it paints the pixels the whole image would,
// never below the image, so the terminal's cursor after it never scrolls
// the screen.
class SixelPicture {
 public:
  // The next Update sends the whole image (the terminal was cleared, its
  // size changed, another picture was shown).
  void Invalidate() { valid_ = false; }
  // Appends what brings the terminal's picture to the view's on cols x
  // rows cells of cellWidth x cellHeight pixels (the image leaves the
  // bottom row free): nothing when no pixel changed, the parts that
  // changed, or the whole image. `partsPlaced` false (the cell size is a
  // guess) sends only whole images. Returns the image's place.
  ImageRect Update(const DisplayView& view, int cols, int rows, int cellWidth, int cellHeight, bool partsPlaced,
                   std::string& out);

 private:
  bool valid_ = false;
  ImageRect image_;
  int cellWidth_ = 0, cellHeight_ = 0;
  FramebufferChanges changes_;
  std::vector<PixelRect> parts_;  // work space: the parts to send
};

}  // namespace pc::terminal
