#include "editor/editor.h"
#include "editor/gyfedit.h"
#include "picture/picture.h"
#include "platform/crt.h"
#include "platform/memory.h"
#include "textui/input.h"
#include "textui/windows.h"

Byte BrushChar = 178;
Byte LastKey = 0;
bool ExtKeyPending = false;
Integer MouseX = 0, MouseY = 0;
bool LeftButton = false, MiddleButton = false, RightButton = false;

namespace {

constexpr Byte F10Scan = 'D';
// The bottom-right cell of the colour text page. Writing it through the
// console library would scroll the screen, so it is stored directly.
constexpr Word CornerOffset = ((PictureRows - 1) * PictureCols + (PictureCols - 1)) * 2;

void StoreCorner(Byte ch, Byte attr) {
  SetMemB(ColorTextSeg, CornerOffset, ch);
  SetMemB(ColorTextSeg, CornerOffset + 1, attr);
}

bool AtCorner(int x, int y) { return x == PictureCols && y == PictureRows; }

// The mouse position in the driver's coordinates, converted in place to the
// text cell under it: 8 by 8 driver units make a cell.
void ReadMouseCell() {
  MouseStatus(MouseX, MouseY, LeftButton, MiddleButton, RightButton);
  MouseX = static_cast<Integer>(MouseX / 8 + 1);
  MouseY = static_cast<Integer>(MouseY / 8 + 1);
}

// An extended key's scan code, LastKey. Keys without an action of their own
// clear the pending flag too, so a later plain key is not taken as a scan
// code; F10 keeps it set, which ends the loop.
void DispatchExtendedKey() {
  switch (LastKey) {
    case 0: ExtKeyPending = true; return;
    case 'H': GotoXY(WhereX(), static_cast<Byte>(WhereY() - 1)); break;
    case 'P': GotoXY(WhereX(), static_cast<Byte>(WhereY() + 1)); break;
    case 'K': GotoXY(static_cast<Byte>(WhereX() - 1), WhereY()); break;
    case 'M':
    case ' ': GotoXY(static_cast<Byte>(WhereX() + 1), WhereY()); break;
    case ';': ShowHelp(); break;
    case '<': SavePicture(); break;
    case '=': OpenPicture(); break;
    case '>': ClearPicture(); break;
    case '?': ShowStatus(); break;
    case '@': AdvancedSymbols(); break;
    case 'A': ChooseTextColor(); break;
    case 'B': ChooseBackground(); break;
    case 'C': SaveAsText(); break;
    case F10Scan: return;
    default: break;  // 'S' (Delete), 127 and keys without a row
  }
  ExtKeyPending = false;
}

}  // namespace

void InitEditor() {
  TextMode(CO80);
  TextColor(15);
  TextBackground(0);
  Window(1, 1, PictureCols, PictureRows);
  ClrScr();
  MouseReset();
  BrushChar = 178;
  for (int x = 1; x <= PictureCols; ++x) {
    for (int y = 1; y <= PictureRows; ++y) {
      Picture(x, y) = Cell{32, 16};
    }
  }
  ExtKeyPending = false;
}

void PutTypedChar() {
  Byte k = LastKey;
  Byte x = WhereX(), y = WhereY();
  Picture(x, y) = Cell{k, TextAttr};
  if (AtCorner(x, y)) {
    StoreCorner(k, TextAttr);
    FlushKeys();
  } else {
    Write(static_cast<char>(k));
  }
}

void PaintAtMouse() {
  Byte typingX = WhereX(), typingY = WhereY();
  Integer paintedX = MouseX, paintedY = MouseY;
  if (AtCorner(paintedX, paintedY)) {
    Picture(PictureCols, PictureRows) = Cell{BrushChar, TextAttr};
    StoreCorner(BrushChar, TextAttr);
  } else {
    GotoXY(static_cast<Byte>(MouseX), static_cast<Byte>(MouseY));
    MouseHide();
    Write(static_cast<char>(BrushChar));
    Picture(MouseX, MouseY) = Cell{BrushChar, TextAttr};
    MouseShow();
  }
  GotoXY(typingX, typingY);
  do {
    ReadMouseCell();
  } while (MouseX == paintedX && MouseY == paintedY && !KeyPressed());
}

void CycleBrush() {
  switch (BrushChar) {
    case 176: BrushChar = 177; break;
    case 177: BrushChar = 178; break;
    case 178: BrushChar = 219; break;
    default: BrushChar = 176; break;
  }
  ClickTone();
  do {
    MouseStatus(MouseX, MouseY, LeftButton, MiddleButton, RightButton);
  } while (RightButton);
}

void MiddleClick() {}

void DispatchKey() {
  if (ExtKeyPending) {
    DispatchExtendedKey();
  } else if (LastKey == 0) {
    ExtKeyPending = true;
  } else if (LastKey == 127) {
    ExtKeyPending = false;
  } else if (LastKey >= 32 && LastKey <= 254) {
    PutTypedChar();
  }
}

bool MainLoopPass() {
  if (LastKey == F10Scan && ExtKeyPending) return false;
  ReadMouseCell();
  if (LeftButton) PaintAtMouse();
  if (RightButton) CycleBrush();
  if (MiddleButton) MiddleClick();
  if (KeyPressed()) {
    LastKey = static_cast<Byte>(ReadKey());
    DispatchKey();
  }
  return true;
}

void RunMainLoop() {
  while (MainLoopPass()) {
  }
}

void GyfEditMain() {
  TopWindow = nullptr;
  BrushChar = 178;
  LastKey = 0;
  ExtKeyPending = false;
  MouseX = MouseY = 0;
  LeftButton = MiddleButton = RightButton = false;

  InitEditor();
  ShowAbout();
  LastKey = 0;
  if (KeyPressed()) LastKey = static_cast<Byte>(ReadKey());
  MouseShow();
  RunMainLoop();
}

const pc::ProgramInfo GyfEditProgram{"gyfedit", "text-screen picture editor", GyfEditMain,
                                     pc::Preference::Terminal};
