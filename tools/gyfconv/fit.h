// Brings a picture of any size to the 80x25 of a .gyf, as the user asks:
// a larger one is cut to a window (from the first row and column, or from the
// ones given), a smaller one padded with blanks. Cutting or padding that was
// not asked for is an InputError that says what would be needed; what was cut
// is said in a note.
#pragma once
#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

struct FitOptions {
  bool crop = false;  // cut what lies outside the window
  bool pad = false;   // fill what the picture does not reach with blanks
  int row = 1;        // the window's top row and left column, from 1; another
  int column = 1;     // than the first asks for cutting by itself
};

TextPicture FitToScreen(const TextPicture& picture, const FitOptions& options, Notes& notes);

}  // namespace gyfconv
