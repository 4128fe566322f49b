#include "picture/picture.h"

#include "platform/crt.h"
#include "platform/runtime.h"
#include "textui/video.h"

PictureBuffer Picture;

namespace {

// The console library acts on these instead of showing their glyphs.
bool IsConsoleControl(Byte ch) { return ch == 7 || ch == 8 || ch == 10 || ch == 13; }

// Writes the cell's character at the cursor as the console library would, in
// TextAttr. A control code goes out as a blank, so the cursor and the screen
// move as for any glyph; the caller then puts the real character in place.
void WriteCellChar(Byte ch) { Write(static_cast<char>(IsConsoleControl(ch) ? ' ' : ch)); }

// The error of the last file operation when I/O checking is off; with it on a
// failure has already ended the program.
Word LastFileError() { return IOCheck() ? 0 : IOResult(); }

// After a file operation: true when it failed, with its code in `code` and
// the file closed (the close's own error dropped).
bool Failed(ByteFile& f, Word& code) {
  code = LastFileError();
  if (code == 0) return false;
  Close(f);
  LastFileError();
  return true;
}

}  // namespace

void RepaintPicture() {
  Byte savedAttr = TextAttr;
  Byte savedX = WhereX();
  Byte savedY = WhereY();

  // Writing the bottom-right cell scrolls the screen up a line; inserting a
  // line at the top moves it back, and the cell stays written.
  const Cell& corner = Picture(PictureCols, PictureRows);
  GotoXY(PictureCols, PictureRows);
  TextAttr = corner.Attr;
  WriteCellChar(corner.Ch);
  GotoXY(1, 1);
  InsLine();
  if (IsConsoleControl(corner.Ch)) PutChars(PictureCols, PictureRows, 1, corner.Ch, corner.Attr);

  for (int x = 1; x <= PictureCols; ++x) {
    for (int y = 1; y <= PictureRows; ++y) {
      const Cell& cell = Picture(x, y);
      GotoXY(static_cast<Byte>(x), static_cast<Byte>(y));
      TextAttr = cell.Attr;
      if (x == PictureCols && y == PictureRows) continue;
      if (IsConsoleControl(cell.Ch)) {
        PutChars(static_cast<Byte>(x), static_cast<Byte>(y), 1, cell.Ch, cell.Attr);
      } else {
        Write(static_cast<char>(cell.Ch));
      }
    }
  }

  TextAttr = savedAttr;
  GotoXY(savedX, savedY);
}

void ClearPicture() {
  for (int x = 1; x <= PictureCols; ++x) {
    for (int y = 1; y <= PictureRows; ++y) {
      Picture(x, y) = Cell{0, 0};
    }
  }
  RepaintPicture();
}

Word WritePictureFile(std::string_view name) {
  ByteFile f;
  Assign(f, name);
  Rewrite(f);
  Word code = LastFileError();
  if (code != 0) return code;
  for (int y = 1; y <= PictureRows; ++y) {
    for (int x = 1; x <= PictureCols; ++x) {
      const Cell& cell = Picture(x, y);
      Write(f, cell.Ch);
      if (Failed(f, code)) return code;
      Write(f, cell.Attr);
      if (Failed(f, code)) return code;
    }
  }
  Close(f);
  return LastFileError();
}

Word WriteTextFile(std::string_view name) {
  ByteFile f;
  Assign(f, name);
  Rewrite(f);
  Word code = LastFileError();
  if (code != 0) return code;
  for (int y = 1; y <= PictureRows; ++y) {
    for (int x = 1; x <= PictureCols; ++x) {
      Write(f, Picture(x, y).Ch);
      if (Failed(f, code)) return code;
    }
    for (Byte end : {Byte{13}, Byte{10}}) {
      Write(f, end);
      if (Failed(f, code)) return code;
    }
  }
  Close(f);
  return LastFileError();
}

Word ReadPictureFileInto(std::string_view name, PictureBuffer& target) {
  ByteFile f;
  Assign(f, name);
  Reset(f);
  Word code = LastFileError();
  if (code != 0) return code;
  for (int y = 1; y <= PictureRows; ++y) {
    for (int x = 1; x <= PictureCols; ++x) {
      Cell& cell = target(x, y);
      Read(f, cell.Ch);
      if (Failed(f, code)) return code;
      Read(f, cell.Attr);
      if (Failed(f, code)) return code;
    }
  }
  Close(f);
  return LastFileError();
}

Word ReadPictureFile(std::string_view name) { return ReadPictureFileInto(name, Picture); }
