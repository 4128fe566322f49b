// Writes a picture as text with SGR colours: ANSI art (CP437 bytes, as the
// text-art world trades it) and UTF-8 text for terminals.
#pragma once
#include <string>
#include <vector>

#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/text_picture.h"

namespace gyfconv {

// CP437 glyphs with SGR 0, 1, 5, 30-37 and 40-47, in the colours' order of
// ANSI. Rows wrap by themselves at the picture's width, as the art's viewers
// wrap them; a row that ends in blanks (light grey on black, as untouched
// cells are) is cut there and ended by CR LF, except the last, which is
// written whole so that the height stays. With `lineEnds` every row ends in
// CR LF, for tools that read lines, and reads back at the same size: a full
// row's last glyph is written between ESC[s and ESC[u, so that its wrap is
// undone before the CR LF.
// Bit 7 is SGR 5 whatever it means; the SAUCE record says which. The glyphs
// of 09h, 0Ah, 0Dh, 1Ah and 1Bh are control codes in ANSI: those cells are
// written as blanks in their colours, and said in a note. No SAUCE record.
std::vector<Byte> WriteAnsi(const TextPicture& picture, bool lineEnds, Notes& notes);

enum class TextColours {
  Plain,       // glyphs alone
  Ansi16,      // SGR 30-37/90-97 and 40-47 (100-107 for iCE): the terminal's own 16 colours
  TrueColour,  // SGR 38;2 and 48;2 with the VGA palette's values, or the cells' own 24-bit colours
};

// One line a row, every cell as its glyph (00h, which text cannot show, as a
// blank, said in a note). In colour, every cell's foreground and background
// are written out, so the picture looks the same on a light or a dark
// terminal, and each line ends with SGR 0 so that nothing bleeds past it; bit
// 7 is SGR 5 (blink) or, for an iCE picture, a bright background.
std::string WriteUtf8Text(const TextPicture& picture, TextColours colours, Notes& notes);

}  // namespace gyfconv
