// A text picture of any size as a PNG, drawn as the VGA shows text (the
// same glyphs, palette and rules as dosrun's snapshots): 8 or 9 dots a cell,
// optionally stretched to the 4:3 screen of DOS days, and scaled by a whole
// number for today's screens. A 16-colour palette image (the picture's own
// palette, or the VGA's), or RGB when cells have 24-bit colours. Drawn whole
// and deflated at once by a deflater that looks for repeats where text has
// them (png_deflate.h); an image too large to hold (128 MB of pixels and
// more) is drawn and deflated a band of rows at a time, on several threads,
// into the same file whatever their number.
#pragma once
#include <cstddef>
#include <vector>

#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

struct PngOptions {
  bool nineDot = false;
  bool blinkOn = true;  // blinking cells in their on phase (the glyph shown) or off phase
  // iCE pictures (TextPicture::ice) show bit 7 as a bright background instead.
  bool dosAspect = false;  // rows stretched as a 400-line mode filled a 4:3 screen (x1.2 at 8 dots, x1.35 at 9)
  int scale = 1;           // every pixel this many times across and down
  // The raw image is held whole up to this many bytes; a larger one is drawn
  // and deflated a band of an eighth of this at a time, on `threads` threads.
  std::size_t wholeBytes = std::size_t{128} << 20;
  unsigned threads = 1;
};

// The image's size in pixels.
struct PngSize {
  long long width = 0, height = 0;
};
PngSize PngSizeOf(const TextPicture& picture, const PngOptions& options);

// Throws FileError when deflating fails, InputError when the image would be
// larger than a PNG can be.
std::vector<Byte> EncodePng(const TextPicture& picture, const PngOptions& options);

// The library in use (libdeflate, for the checksums) and its version, for
// --version.
const char* PngLibraries();

}  // namespace gyfconv
