// An 80x25 picture as a PNG, drawn by the emulated PC's own VGA renderer (the
// one dosrun's snapshots use): 640x400 in 8-dot cells or 720x400 in 9-dot
// cells, as a 16-colour palette image.
#pragma once
#include <vector>

#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

struct PngOptions {
  bool nineDot = false;
  bool blinkOn = true;  // blinking cells in their on phase (the glyph shown) or off phase
  // iCE pictures (TextPicture::ice) show bit 7 as a bright background instead.
};

// Throws FileError when libpng fails.
std::vector<Byte> EncodePng(const TextPicture& screen, const PngOptions& options);

}  // namespace gyfconv
