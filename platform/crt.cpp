// Console library: the window, the cursor, colours, text modes and character
// output, all kept in text video memory and the BIOS data area so that direct
// video writes and console output meet on one screen.
#include "platform/crt.h"

#include <algorithm>
#include <cstring>

#include "platform/crt_internal.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/units.h"

Byte TextAttr = 0x07;
Word WindMin = 0;
Word WindMax = 0;
bool CheckSnow = false;
Word LastMode = CO80;

namespace pc::console {

int ScreenCols() {
  int cols = TheMachine().ReadB(BiosDataSeg, BiosScreenCols);
  return std::clamp(cols, 1, TextCols);
}

int ScreenRows() {
  int rows = TheMachine().ReadB(BiosDataSeg, BiosScreenRows) + 1;
  return std::clamp(rows, 1, TextRows);
}

namespace {

// The snow of the original colour adapter: only it needs retrace-synchronised
// writes, and this machine has a VGA.
constexpr bool AdapterIsEgaOrVga = true;

bool SnowCheckFor(Byte mode) { return !AdapterIsEgaOrVga && mode <= CO80; }

bool IsTextMode(Byte mode) { return mode <= CO80 || mode == Mono; }

// The current window in 0-based screen cells, limited to the screen: the
// toolkit sets WindMin and WindMax directly, and no corner it stores may
// send a write outside the text page.
struct Region {
  int left, top, right, bottom;
  int Width() const { return right - left + 1; }
};

Region CurrentRegion() {
  int cols = ScreenCols(), rows = ScreenRows();
  Region r;
  r.left = std::min<int>(WindMin & 0xFF, cols - 1);
  r.top = std::min<int>(WindMin >> 8, rows - 1);
  r.right = std::clamp<int>(WindMax & 0xFF, r.left, cols - 1);
  r.bottom = std::clamp<int>(WindMax >> 8, r.top, rows - 1);
  return r;
}

struct Cursor {
  int col, row;
};

Cursor ReadCursor() {
  Machine& m = TheMachine();
  return {m.ReadB(BiosDataSeg, BiosCursorPos), m.ReadB(BiosDataSeg, BiosCursorPos + 1)};
}

void WriteCursor(Cursor c) {
  Machine& m = TheMachine();
  m.WriteB(BiosDataSeg, BiosCursorPos, static_cast<Byte>(c.col));
  m.WriteB(BiosDataSeg, BiosCursorPos + 1, static_cast<Byte>(c.row));
}

Byte* CellAt(int col, int row) {
  return TheMachine().TextPage() + (row * ScreenCols() + col) * 2;
}

void BlankRun(int col, int row, int count, Byte attr) {
  Byte* cell = CellAt(col, row);
  for (int i = 0; i < count; ++i) {
    cell[2 * i] = ' ';
    cell[2 * i + 1] = attr;
  }
}

// Row `into` of the region takes the cells of row `from`.
void CopyRow(const Region& r, int from, int into) {
  std::memmove(CellAt(r.left, into), CellAt(r.left, from), static_cast<std::size_t>(r.Width()) * 2);
}

// Scrolls rows first..r.bottom of the region up by one; the bottom row
// becomes blank in `attr`.
void ScrollUp(const Region& r, int first, Byte attr) {
  for (int row = first; row < r.bottom; ++row) CopyRow(r, row + 1, row);
  BlankRun(r.left, r.bottom, r.Width(), attr);
}

// Scrolls rows first..r.bottom of the region down by one; row `first`
// becomes blank and the bottom row is lost.
void ScrollDown(const Region& r, int first, Byte attr) {
  for (int row = r.bottom; row > first; --row) CopyRow(r, row - 1, row);
  BlankRun(r.left, first, r.Width(), attr);
}

// Rows top..bottom of the screen's cells were written: the rows of the
// video page they lie in (a 40-column mode packs two screen rows into one).
void MarkRows(int top, int bottom) {
  const int rowBytes = ScreenCols() * 2, pageRow = TextCols * 2;
  TheMachine().VideoRowsChanged(top * rowBytes / pageRow, ((bottom + 1) * rowBytes - 1) / pageRow);
}

void WholeScreenWindow() {
  WindMin = 0;
  WindMax = static_cast<Word>(((ScreenRows() - 1) << 8) | (ScreenCols() - 1));
}

}  // namespace

void Output(std::string_view bytes) {
  Machine& m = TheMachine();
  Region r = CurrentRegion();
  Cursor start = ReadCursor();
  // A cursor left outside the window (possible only when the corners were
  // stored directly) starts from the nearest cell inside it.
  int x = std::clamp(start.col, r.left, r.right);
  int y = std::clamp(start.row, r.top, r.bottom);
  bool changed = false;
  int top = y, bottom = y;  // the rows written
  for (char c : bytes) {
    Byte ch = static_cast<Byte>(c);
    switch (ch) {
      case 7:
        m.Bell();
        break;
      case 8:
        if (x > r.left) --x;
        break;
      case 10:
        ++y;
        break;
      case 13:
        x = r.left;
        break;
      default: {
        Byte* cell = CellAt(x, y);
        cell[0] = ch;
        cell[1] = TextAttr;
        changed = true;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        if (++x > r.right) {
          x = r.left;
          ++y;
        }
      }
    }
    if (y > r.bottom) {
      ScrollUp(r, r.top, TextAttr);
      y = r.bottom;
      changed = true;
      top = r.top;
      bottom = r.bottom;
    }
  }
  if (changed) MarkRows(top, bottom);
  if (x != start.col || y != start.row) WriteCursor({x, y});
}

}  // namespace pc::console

using namespace pc::console;

void TextMode(Integer mode) {
  Byte m = static_cast<Byte>(mode & 0xFF);
  if (!IsTextMode(m)) m = CO80;  // the BIOS has no other text mode of this adapter
  pc::TheMachine().SetTextMode(m);
  LastMode = m;
  CheckSnow = SnowCheckFor(m);
  WholeScreenWindow();
  TextAttr = 0x07;
}

void Window(Byte x1, Byte y1, Byte x2, Byte y2) {
  if (x1 < 1 || y1 < 1 || x1 > x2 || y1 > y2) return;
  if (x2 > ScreenCols() || y2 > ScreenRows()) return;
  WindMin = static_cast<Word>(((y1 - 1) << 8) | (x1 - 1));
  WindMax = static_cast<Word>(((y2 - 1) << 8) | (x2 - 1));
  GotoXY(1, 1);
}

void ClrScr() {
  Region r = CurrentRegion();
  for (int row = r.top; row <= r.bottom; ++row) BlankRun(r.left, row, r.Width(), TextAttr);
  MarkRows(r.top, r.bottom);
  WriteCursor({r.left, r.top});
}

void ClrEol() {
  Region r = CurrentRegion();
  Cursor c = ReadCursor();
  if (c.row < r.top || c.row > r.bottom || c.col > r.right) return;
  int from = std::max(c.col, r.left);
  BlankRun(from, c.row, r.right - from + 1, TextAttr);
  MarkRows(c.row, c.row);
}

void GotoXY(Byte x, Byte y) {
  Region r = CurrentRegion();
  if (x < 1 || y < 1) return;
  int col = r.left + x - 1, row = r.top + y - 1;
  if (col > r.right || row > r.bottom) return;
  WriteCursor({col, row});
}

Byte WhereX() { return static_cast<Byte>(ReadCursor().col - (WindMin & 0xFF) + 1); }

Byte WhereY() { return static_cast<Byte>(ReadCursor().row - (WindMin >> 8) + 1); }

void InsLine() {
  Region r = CurrentRegion();
  int row = std::clamp(ReadCursor().row, r.top, r.bottom);
  ScrollDown(r, row, TextAttr);
  MarkRows(row, r.bottom);
}

void DelLine() {
  Region r = CurrentRegion();
  int row = std::clamp(ReadCursor().row, r.top, r.bottom);
  ScrollUp(r, row, TextAttr);
  MarkRows(row, r.bottom);
}

void TextColor(Byte color) { TextAttr = static_cast<Byte>((TextAttr & 0x70) | color); }

void TextBackground(Byte color) {
  TextAttr = static_cast<Byte>((TextAttr & 0x8F) | ((color & 7) * 16));
}

void Write(char ch) { Output(std::string_view(&ch, 1)); }

void Write(std::string_view text) { Output(text); }

void WriteLn(std::string_view text) {
  Output(text);
  Output("\r\n");
}

namespace pc {

void ResetConsole() {
  Machine& m = TheMachine();
  Byte mode = m.VideoMode();
  if (m.Graphics() || !IsTextMode(mode)) {
    TextMode(CO80);
    mode = CO80;
  }
  LastMode = mode;
  CheckSnow = SnowCheckFor(mode);
  WholeScreenWindow();
  Cursor c = ReadCursor();
  TextAttr = 0x07;
  if (c.col < ScreenCols() && c.row < ScreenRows()) {
    TextAttr = static_cast<Byte>(CellAt(c.col, c.row)[1] & 0x7F);
  }
  ResetKeyboard();
  ResetLineInput();
}

}  // namespace pc
