// Brings a picture of any size to the 80x25 of a .gyf: a larger one is cut
// to a window (from the first row and column, or from the ones given) only
// when the user asks, otherwise it is an InputError that says what to give;
// a smaller one is padded with blanks, which loses nothing. What was cut or
// padded is said in a note.
#pragma once
#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

struct FitOptions {
  bool crop = false;  // cut what lies outside the window
  int row = 1;        // the window's top row and left column, from 1; another
  int column = 1;     // than the first asks for cutting by itself
};

TextPicture FitToScreen(const TextPicture& picture, const FitOptions& options, Notes& notes);

}  // namespace gyfconv
