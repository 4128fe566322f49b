// The terminal's screen as the host draws it: a grid of cells composed from
// the emulated display (the text page, a message, or the graphics screen as
// blocks: block_graphics.h), and the writer that sends a terminal only what
// differs from what it was sent before.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace pc::terminal {

// How the VGA colours reach the terminal.
enum class ColorMode : std::uint8_t {
  Ansi16,     // SGR 30-37/90-97, 40-47/100-107: the terminal's own 16 colours
  TrueColor,  // SGR 38;2 / 48;2 with the VGA palette's exact values, 30-odd bytes a colour change
  Palette,    // the terminal's 16 colours loaded with the VGA values (OSC 4) and given
              // back at the end: exact, and written as short as Ansi16
};

// Colour numbers 0..15 are the VGA's; these two are the terminal's own.
constexpr std::uint8_t DefaultColor = 0xFF;  // the terminal's default (SGR 39 / 49)
constexpr std::uint8_t AnyColor = 0xFE;      // foreground of a blank: whatever is in force

struct Cell {
  char32_t glyph = U' ';
  std::uint8_t fg = AnyColor;
  std::uint8_t bg = DefaultColor;
  bool operator==(const Cell&) const = default;
};

struct Frame {
  int cols = 0, rows = 0;
  std::vector<Cell> cells;  // rows * cols, row by row
  bool cursorVisible = false;
  int cursorCol = 0, cursorRow = 0;
  bool blockCursor = false;  // the cursor covers the whole cell rather than its bottom lines

  void Resize(int c, int r) {
    cols = c;
    rows = r;
    cells.assign(static_cast<std::size_t>(c) * static_cast<std::size_t>(r), Cell{});
  }
  Cell& At(int col, int row) { return cells[static_cast<std::size_t>(row) * cols + col]; }
  const Cell& At(int col, int row) const { return cells[static_cast<std::size_t>(row) * cols + col]; }
};

// The 80x25 page at the top left of a terminal of cols x rows (at least
// 80x25): CP437 glyphs, attribute colours, blink in the given phase (off shows
// the background only), the mouse driver's cursor (attribute XOR 77h) and the
// text cursor.
void ComposeText(const DisplayView& view, bool blinkOn, int cols, int rows, Frame& frame);

// A line of text centred on an otherwise blank screen.
void ComposeMessage(std::string_view text, int cols, int rows, Frame& frame);

// Sends frames as differences.
class ScreenWriter {
 public:
  struct Options {
    ColorMode colors = ColorMode::TrueColor;
    bool synchronized = false;  // wrap each frame in the synchronized-output marks (mode 2026)
    bool cursorShape = false;   // set the cursor's shape (DECSCUSR)
  };
  ScreenWriter() = default;
  explicit ScreenWriter(Options options) : options_(options) {}

  void SetOptions(Options options) { options_ = options; Invalidate(); }
  const Options& options() const { return options_; }

  // What the terminal shows is unknown (start, resize, resume, after an
  // image): the next frame clears and repaints.
  void Invalidate() {
    valid_ = false;
    cursorShown_ = -1;  // the terminal's cursor may have been shown, hidden or reshaped meanwhile
    shape_ = -1;
  }
  // The terminal cursor may have moved (after an image).
  void ForgetCursor() { curCol_ = curRow_ = -1; }

  // Appends the bytes that bring the terminal from the last frame to `frame`;
  // appends nothing when nothing changed.
  void Render(const Frame& frame, std::string& out);

 private:
  Options options_;
  bool valid_ = false;
  Frame last_;
  int curCol_ = -1, curRow_ = -1;      // the terminal cursor, -1 unknown
  int fg_ = -1, bg_ = -1;              // SGR colours in force, -1 unknown
  int cursorShown_ = -1;               // -1 unknown
  int shape_ = -1;                     // DECSCUSR value sent, -1 none

  void MoveTo(int col, int row, std::string& out);
  void SetColors(std::uint8_t fg, std::uint8_t bg, std::string& out);
};

}  // namespace pc::terminal
