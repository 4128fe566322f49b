// The graphics screen as a sixel image (DEC's bitmap graphics, which xterm,
// foot, WezTerm, mlterm, Konsole and others draw).
#pragma once
#include <string>

#include "host/terminal/image_rect.h"

namespace pc::terminal {

// A sixel image of the framebuffer, at most maxWidth x maxHeight pixels
// (scaled down when it must, each pixel taking the rarest colour of those it
// covers, so that one-pixel lines stay visible), placed at the terminal
// cursor. The height is kept a multiple of 6 so the image ends on a band.
// Returns the image's place in pixels (its top left at the cursor); the
// caller sets the cell size.
ImageRect EncodeSixel(const DisplayView& view, int maxWidth, int maxHeight, std::string& out);

}  // namespace pc::terminal
