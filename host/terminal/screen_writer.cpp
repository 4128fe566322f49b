/*
 * Turns the emulated text page or a message into a grid of cells, then turns a grid into the
 * escape sequences that update the terminal. The writer keeps a copy of what it last sent,
 * together with the cursor position and the colours in force, and emits a cell, move or colour
 * only where that copy differs. Because the copy is updated as the bytes are built, the output of
 * each Render has to reach the terminal complete and in order; otherwise Invalidate must come
 * before the next one.
 */
#include "host/terminal/screen_writer.h"

#include <algorithm>

#include "host/terminal/append_number.h"
#include "platform/cp437.h"
#include "platform/vga_palette.h"

namespace pc::terminal {
namespace {

Cell TextCell(Byte ch, Byte attr, bool blinkOn) {
  Cell cell;
  cell.glyph = Cp437ToUnicode(ch);
  // Bit 7 is the blink bit, which leaves three bits for the background: 9Eh is blinking colour 14
  // on colour 1.
  cell.bg = (attr >> 4) & 7;
  cell.fg = attr & 0x0F;
  if ((attr & 0x80) && !blinkOn) cell.fg = cell.bg;
  // Cells that look blank get one form, so a change of invisible foreground or character compares
  // equal in Render and sends nothing.
  if (cell.glyph == U' ' || cell.fg == cell.bg) {
    cell.glyph = U' ';
    cell.fg = AnyColor;
  }
  return cell;
}

}  // namespace

void ComposeText(const DisplayView& view, bool blinkOn, int cols, int rows, Frame& frame) {
  frame.Resize(cols, rows);
  for (int r = 0; r < TextRows && r < rows; ++r) {
    for (int c = 0; c < TextCols && c < cols; ++c) {
      const Byte* p = view.text + (r * TextCols + c) * 2;
      Byte attr = p[1];
      if (view.MouseCursorAt(c, r)) attr ^= MouseTextCursorMask;
      frame.At(c, r) = TextCell(p[0], attr, blinkOn);
    }
  }
  frame.cursorVisible = view.cursorVisible && view.cursorCol < cols && view.cursorRow < rows &&
                        view.cursorStart <= view.cursorEnd;
  frame.cursorCol = view.cursorCol;
  frame.cursorRow = view.cursorRow;
  frame.blockCursor = view.cursorStart < 4;
}

void ComposeMessage(std::string_view text, int cols, int rows, Frame& frame) {
  frame.Resize(cols, rows);
  frame.cursorVisible = false;
  if (cols <= 0 || rows <= 0) return;
  int row = rows / 2;
  // Text wider than the window starts in column 0 and wraps in the loop below.
  int col = std::max(0, (cols - static_cast<int>(text.size())) / 2);
  for (char ch : text) {
    if (col >= cols) {  // a narrow window: the message goes on on the next line
      col = 0;
      if (++row >= rows) break;
    }
    frame.At(col++, row) = Cell{static_cast<char32_t>(static_cast<unsigned char>(ch)), 15, DefaultColor};
  }
}

void ScreenWriter::MoveTo(int col, int row, std::string& out) {
  if (curRow_ == row && curCol_ == col) return;
  // Skipped cells already show the right content, so moving over them is enough: column 5 to 9
  // gives ESC [ 4 C, and a step of one omits the number.
  if (curRow_ == row && curCol_ >= 0 && col > curCol_) {
    int n = col - curCol_;
    out += "\x1b[";
    if (n > 1) AppendInt(out, n);
    out += 'C';
  } else if (curRow_ >= 0 && col == 0 && row == curRow_) {
    out += '\r';
  } else if (curRow_ >= 0 && col == 0 && row == curRow_ + 1) {
    out += "\r\n";
  } else {
    // This form also serves an unknown position. Omitted numbers mean 1, so row 0, column 4 is ESC
    // [ ; 5 H and row 2, column 0 is ESC [ 3 H.
    out += "\x1b[";
    if (row > 0) AppendInt(out, row + 1);
    if (col > 0) {
      out += ';';
      AppendInt(out, col + 1);
    }
    out += 'H';
  }
  curCol_ = col;
  curRow_ = row;
}

void ScreenWriter::SetColors(std::uint8_t fg, std::uint8_t bg, std::string& out) {
  // The unknown state -1 equals no colour number, so the first real colour is sent; AnyColor
  // leaves the one in force.
  bool needFg = fg != AnyColor && fg != fg_;
  bool needBg = bg != AnyColor && bg != bg_;
  if (!needFg && !needBg) return;
  out += "\x1b[";
  bool first = true;
  auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  auto color = [&](std::uint8_t c, bool background) {
    sep();
    if (c == DefaultColor) {
      out += background ? "49" : "39";
    } else if (options_.colors == ColorMode::TrueColor) {
      const Rgb& rgb = VgaPalette[c & 15];
      out += background ? "48;2;" : "38;2;";
      AppendInt(out, rgb.r);
      out += ';';
      AppendInt(out, rgb.g);
      out += ';';
      AppendInt(out, rgb.b);
    } else {
      // Ansi16 and Palette both come here. The base carries the brightness and only the low three
      // bits are remapped: foreground 12 is 90 + AnsiColorIndex(4).
      int base = background ? (c < 8 ? 40 : 100) : (c < 8 ? 30 : 90);
      AppendInt(out, base + AnsiColorIndex(c & 7));
    }
  };
  if (needFg) {
    color(fg, false);
    fg_ = fg;
  }
  if (needBg) {
    color(bg, true);
    bg_ = bg;
  }
  out += 'm';
}

void ScreenWriter::Render(const Frame& frame, std::string& out) {
  std::string body;
  if (!valid_ || last_.cols != frame.cols || last_.rows != frame.rows) {
    // Autowrap off: a glyph in the last column never scrolls the screen.
    body += "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";
    fg_ = bg_ = DefaultColor;
    curCol_ = curRow_ = 0;
    last_.Resize(frame.cols, frame.rows);
    // Matches the screen just cleared, so blanks on the default background cost no bytes in the
    // first frame.
    for (Cell& c : last_.cells) c = Cell{U' ', AnyColor, DefaultColor};
    valid_ = true;
  }
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      const Cell& want = frame.At(c, r);
      Cell& have = last_.At(c, r);
      if (want == have) continue;
      MoveTo(c, r, body);
      SetColors(want.fg, want.bg, body);
      if (want.glyph < 0x20 || (want.glyph >= 0x7F && want.glyph < 0xA0)) {
        body += ' ';  // never a control code
      } else {
        AppendUtf8(body, want.glyph);
      }
      // Records the wanted glyph even when a space replaced it, or the cell would be sent again
      // every frame.
      have = want;
      // Marking the position unknown makes the next MoveTo use absolute coordinates.
      if (++curCol_ >= frame.cols) curCol_ = curRow_ = -1;  // the cursor stops in the last column
    }
  }
  bool show = frame.cursorVisible;
  if (show) {
    // Comes after the cells, since drawing them moved the cursor.
    MoveTo(frame.cursorCol, frame.cursorRow, body);
    if (options_.cursorShape) {
      int shape = frame.blockCursor ? 1 : 3;  // blinking block, blinking underline
      if (shape != shape_) {
        body += "\x1b[";
        AppendInt(body, shape);
        body += " q";
        shape_ = shape;
      }
    }
  }
  if ((show ? 1 : 0) != cursorShown_) {
    body += show ? "\x1b[?25h" : "\x1b[?25l";
    cursorShown_ = show ? 1 : 0;
  }
  if (body.empty()) return;
  // A small change cannot tear; a big one is shown at once when it is complete.
  bool sync = options_.synchronized && body.size() > 256;
  if (sync) out += "\x1b[?2026h";
  out += body;
  if (sync) out += "\x1b[?2026l";
}

}  // namespace pc::terminal
