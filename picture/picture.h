// The picture: one 80x25 text screen of characters and attributes, held in
// memory, drawn on the screen, and stored as a picture file (4000 bytes, the
// cells row by row, character then attribute: a dump of a text page) or
// exported as text (25 lines of 80 characters, each ended by CR LF).
#pragma once
#include <string_view>

#include "platform/types.h"

constexpr int PictureCols = 80;
constexpr int PictureRows = 25;
constexpr int PictureFileBytes = PictureCols * PictureRows * 2;
constexpr int TextExportBytes = PictureRows * (PictureCols + 2);

// One screen position, in the byte order of a text video cell.
struct Cell {
  Byte Ch;
  Byte Attr;
};

// Cells indexed [X, Y] from 1: X is the outer index, so the 25 cells of one
// column lie together and the next column starts 25 cells later.
struct PictureBuffer {
  Cell Cells[PictureCols][PictureRows];

  Cell& operator()(int x, int y) { return Cells[x - 1][y - 1]; }
  const Cell& operator()(int x, int y) const { return Cells[x - 1][y - 1]; }
};
static_assert(sizeof(PictureBuffer) == PictureFileBytes);

// The program's one picture.
extern PictureBuffer Picture;

// Draws every cell at its screen position in its own attribute, through the
// console library, without scrolling the screen. Needs the console window to
// be the whole 80x25 screen. Leaves TextAttr and the cursor as they were.
void RepaintPicture();
// Every cell to character 0 in attribute 0, then repaint.
void ClearPicture();

// The file operations take the name unchanged and return 0. With the runtime's
// I/O checking on (as it is at start) a failure ends the program with the
// runtime's report; with it off, the operation stops at the first failure,
// closes what it opened and returns the error code.
Word WritePictureFile(std::string_view name);
Word WriteTextFile(std::string_view name);
// Reads the first 4000 bytes of the file into Picture.
Word ReadPictureFile(std::string_view name);
// The same into `target`; on a failure `target` holds what was read so far.
Word ReadPictureFileInto(std::string_view name, PictureBuffer& target);
