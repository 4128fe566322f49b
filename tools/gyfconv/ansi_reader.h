// Reads ANSI art, and text for terminals in UTF-8, by interpreting it as a
// text screen would: SGR colours, cursor moves (CUU, CUD, CUF, CUB, CNL, CPL,
// CHA, CUP, HVP), saved and restored positions, erasing in the display and
// the line, CR, LF and TAB, and 1Ah as the end of the text. It takes what
// stands before the file's SAUCE record (Decode splits it off): the screen is
// as wide as the layout says (80 otherwise), grows downwards as the text
// writes, and has at least the rows the layout gives.
//
// CP437 text wraps when a glyph lands in the last column, as DOS and text-art
// viewers do; UTF-8 text wraps at the next glyph, as a terminal does, so that
// a line of exactly the width followed by LF is one row. Every other byte is a
// glyph, the control codes included; in UTF-8 text each character is looked up
// in the CP437 table, and a byte that is no UTF-8 is taken as CP437.
//
// Colours outside the 16 (SGR 38 and 48 with 256 or 24-bit colours, and the
// ESC[0;R;G;Bt and ESC[1;R;G;Bt of 24-bit art) are kept as the picture's
// 24-bit colours beside the nearest of the 16 in the attribute.
//
// What cannot be followed is said in notes: escape sequences skipped, SGR
// attributes a cell has no room for, characters CP437 lacks. A broken text
// is read as far as it goes, as the art's viewers draw what is there, and
// said: a sequence the text ends in is left out, one broken off by a byte
// that cannot stand in it is left out and that byte read as text, and one
// longer than any art needs is followed all the same.
#pragma once
#include <optional>
#include <span>

#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/sauce.h"

namespace gyfconv {

enum class TextEncoding { Cp437, Utf8 };

// The longest escape sequence art needs, by far: a longer one is said.
constexpr std::size_t MaxEscapeBytes = 64;

TextPicture ReadAnsi(std::span<const Byte> text, const SauceLayout& layout, TextEncoding encoding, Notes& notes);

}  // namespace gyfconv
