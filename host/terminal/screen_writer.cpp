#include "host/terminal/screen_writer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/cp437.h"
#include "platform/vga_palette.h"

namespace pc::terminal {
namespace {

void AppendInt(std::string& out, int v) {
  std::array<char, 12> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), res.ptr);
}

Cell TextCell(Byte ch, Byte attr, bool blinkOn) {
  Cell cell;
  cell.glyph = Cp437ToUnicode(ch);
  cell.bg = (attr >> 4) & 7;
  cell.fg = attr & 0x0F;
  if ((attr & 0x80) && !blinkOn) cell.fg = cell.bg;
  if (cell.glyph == U' ' || cell.fg == cell.bg) {
    cell.glyph = U' ';
    cell.fg = AnyColor;
  }
  return cell;
}

// The rarest colour among the pixels of [x0,x1) x [y0,y1): a one-pixel line
// through a block of arena survives the scaling.
Byte RarestColor(const Byte* fb, int x0, int x1, int y0, int y1) {
  std::array<int, 16> count{};
  for (int y = y0; y < y1; ++y) {
    const Byte* row = fb + static_cast<std::ptrdiff_t>(y) * GraphWidth;
    for (int x = x0; x < x1; ++x) ++count[row[x] & 15];
  }
  int best = -1;
  for (int c = 0; c < 16; ++c) {
    if (count[c] > 0 && (best < 0 || count[c] <= count[best])) best = c;  // ties: the higher number
  }
  return static_cast<Byte>(best < 0 ? 0 : best);
}

// Scales the framebuffer to w x h colour numbers.
void Scale(const Byte* fb, int w, int h, std::vector<Byte>& out) {
  out.resize(static_cast<std::size_t>(w) * h);
  if (w == GraphWidth && h == GraphHeight) {
    std::copy(fb, fb + GraphWidth * GraphHeight, out.begin());
    return;
  }
  for (int y = 0; y < h; ++y) {
    int y0 = y * GraphHeight / h;
    int y1 = std::max(y0 + 1, (y + 1) * GraphHeight / h);
    for (int x = 0; x < w; ++x) {
      int x0 = x * GraphWidth / w;
      int x1 = std::max(x0 + 1, (x + 1) * GraphWidth / w);
      out[static_cast<std::size_t>(y) * w + x] = RarestColor(fb, x0, x1, y0, y1);
    }
  }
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

std::pair<int, int> FramebufferPointAt(const ImageRect& image, int cellWidth, int cellHeight, int col, int row) {
  if (image.width <= 0 || image.height <= 0) return {0, 0};
  double px = (col + 0.5) * cellWidth;
  double py = (row + 0.5) * cellHeight;
  return {static_cast<int>((px - image.x) * GraphWidth / image.width),
          static_cast<int>((py - image.y) * GraphHeight / image.height)};
}

ImageRect ComposeBlocks(const DisplayView& view, int cols, int rows, Frame& frame) {
  frame.Resize(cols, rows);
  frame.cursorVisible = false;
  // Pixels are square when a cell is twice as high as wide.
  int w = std::min(cols, rows * 2 * 4 / 3);
  int h = w * 3 / 4;
  int x0 = (cols - w) / 2;
  int y0 = (rows - (h + 1) / 2) / 2;
  const ImageRect placed{x0, 2 * y0, w, h};
  if (w <= 0 || h <= 0) return placed;
  std::vector<Byte> img;
  Scale(view.framebuffer, w, h, img);
  for (int cy = 0; cy < (h + 1) / 2; ++cy) {
    for (int cx = 0; cx < w; ++cx) {
      Byte top = img[static_cast<std::size_t>(2 * cy) * w + cx];
      Byte bottom = 2 * cy + 1 < h ? img[static_cast<std::size_t>(2 * cy + 1) * w + cx] : 0;
      Cell& cell = frame.At(x0 + cx, y0 + cy);
      if (top == bottom) {
        cell = Cell{U' ', AnyColor, top};
      } else {
        cell = Cell{U'\u2580', top, bottom};
      }
    }
  }
  return placed;
}

void ComposeMessage(std::string_view text, int cols, int rows, Frame& frame) {
  frame.Resize(cols, rows);
  frame.cursorVisible = false;
  if (cols <= 0 || rows <= 0) return;
  int row = rows / 2;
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
      have = want;
      if (++curCol_ >= frame.cols) curCol_ = curRow_ = -1;  // the cursor stops in the last column
    }
  }
  bool show = frame.cursorVisible;
  if (show) {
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

ImageRect EncodeSixel(const DisplayView& view, int maxWidth, int maxHeight, std::string& out) {
  int w = GraphWidth, h = GraphHeight;
  if (w > maxWidth || h > maxHeight) {
    // Keep the 4:3 shape.
    w = std::min(maxWidth, maxHeight * 4 / 3);
    h = w * 3 / 4;
  }
  h -= h % 6;
  const ImageRect placed{0, 0, w, h};
  if (w <= 0 || h <= 0) return placed;
  std::vector<Byte> img;
  Scale(view.framebuffer, w, h, img);

  out += "\x1bP0;1;0q\"1;1;";
  AppendInt(out, w);
  out += ';';
  AppendInt(out, h);
  for (int c = 0; c < 16; ++c) {
    const Rgb& rgb = VgaPalette[c];
    out += '#';
    AppendInt(out, c);
    out += ";2;";
    AppendInt(out, (rgb.r * 100 + 127) / 255);
    out += ';';
    AppendInt(out, (rgb.g * 100 + 127) / 255);
    out += ';';
    AppendInt(out, (rgb.b * 100 + 127) / 255);
  }
  std::vector<Byte> bits(static_cast<std::size_t>(w));
  for (int band = 0; band < h; band += 6) {
    std::array<bool, 16> used{};
    for (int y = band; y < band + 6; ++y) {
      for (int x = 0; x < w; ++x) used[img[static_cast<std::size_t>(y) * w + x]] = true;
    }
    bool firstColor = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[c]) continue;
      int last = -1;
      for (int x = 0; x < w; ++x) {
        Byte b = 0;
        for (int k = 0; k < 6; ++k) {
          if (img[static_cast<std::size_t>(band + k) * w + x] == c) b |= static_cast<Byte>(1 << k);
        }
        bits[x] = b;
        if (b) last = x;
      }
      if (!firstColor) out += '$';
      firstColor = false;
      out += '#';
      AppendInt(out, c);
      for (int x = 0; x <= last;) {
        int run = 1;
        while (x + run <= last && bits[x + run] == bits[x]) ++run;
        char ch = static_cast<char>(63 + bits[x]);
        if (run >= 4) {
          out += '!';
          AppendInt(out, run);
          out += ch;
        } else {
          out.append(static_cast<std::size_t>(run), ch);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return placed;
}

}  // namespace pc::terminal
