// The console library's screen side: start-up rules, text modes, the window,
// the cursor, colours, clearing and line moves, and character output.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/headless/headless_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/program.h"
#include "platform/units.h"
#include "tests/support/screen_cells.h"

namespace {

using pc::TheMachine;
using pc::headless::HeadlessHost;

// The host is gone when this returns, so cursor, window and attribute values have to be copied out
// inside the body. Tests that need the host's own records, such as the bell count, create their
// own host instead.
void RunConsole(const std::function<void()>& body, pc::MachineConfig config = {}) {
  HeadlessHost host;
  pc::RunBody(host, body, config);
}

// A cell of the text page, 1-based screen column and row; readable after the
// run, since the page stays in memory.
struct Cell {
  Byte ch, attr;
  bool operator==(const Cell&) const = default;
};

// The segment defaults to colour text memory; the monochrome test passes MonoTextSeg. The lookup
// uses the cell position of an 80-column page, so the 40-column test reads its bytes by offset
// instead.
Cell ScreenCell(int col, int row, Word seg = ColorTextSeg) {
  const Byte* page = TheMachine().At(seg, 0);
  return {test_support::CellChar(page, col, row), test_support::CellAttr(page, col, row)};
}

std::string ScreenRow(int row, int fromCol, int toCol) {
  return test_support::RowText(TheMachine().At(ColorTextSeg, 0), row, fromCol, toCol);
}

// Fills the whole screen with a pattern that tells every cell apart, so a
// stray write anywhere shows.
void FillPattern() {
  Byte* page = TheMachine().TextPage();
  for (int i = 0; i < pc::TextPageBytes / 2; ++i) {
    // Letters repeat every 26 cells and attributes every 7, so a pair comes back only after 182
    // cells. Cells side by side, and cells one row (80 cells) apart, therefore always differ,
    // which is what shows a line moved by one row.
    page[2 * i] = static_cast<Byte>('a' + i % 26);
    page[2 * i + 1] = static_cast<Byte>(0x10 + i % 7);
  }
  // The loop writes straight into video memory, so the machine has to be told that the picture
  // changed.
  TheMachine().VideoChanged();
}

// Computes what FillPattern stored at a 1-based position, and must be changed together with it.
// Column 11, row 6 is cell 5 * 80 + 10 = 410, which gives 'u' (410 % 26 = 20) and 0x14 (410 % 7 =
// 4).
Cell PatternCell(int col, int row) {
  int i = (row - 1) * 80 + col - 1;
  return {static_cast<Byte>('a' + i % 26), static_cast<Byte>(0x10 + i % 7)};
}

struct Cursor {
  int x, y;  // WhereX, WhereY
  bool operator==(const Cursor&) const = default;
};

// Reads the position relative to the current window, so it belongs inside the run's body, before
// anything else moves the window or cursor.
Cursor Where() { return {WhereX(), WhereY()}; }

// ---- Start-up ---------------------------------------------------------------

TEST(ConsoleStart, AttributeComesFromTheCellUnderTheCursorWithoutBlink) {
  // The expected value is the start attribute with bit 7 cleared: 0x9E becomes 0x1E, and 0x80
  // becomes 0x00.
  struct Case {
    Byte startAttr, expected;
  } cases[] = {{0x07, 0x07}, {0x1E, 0x1E}, {0x9E, 0x1E}, {0xFF, 0x7F}, {0x80, 0x00}};
  for (const Case& c : cases) {
    pc::MachineConfig config;
    config.startAttr = c.startAttr;
    Byte attr = 0;
    // Both start with values the run must not produce, so a body that failed to store them would
    // be noticed. The expected maximum 0x184F is row 24 and column 79, 0-based, which is the whole
    // 80 by 25 screen.
    Word min = 1, max = 0;
    RunConsole([&] { attr = TextAttr, min = WindMin, max = WindMax; }, config);
    EXPECT_EQ(attr, c.expected) << int(c.startAttr);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0x184F);
  }
}

TEST(ConsoleStart, ReadsTheCellWhereTheCursorStands) {
  Byte attr = 0;
  RunConsole([&] {
    // Each cell takes two bytes, character first, so the final + 1 selects the attribute. The
    // cursor word 0x0409 names the same cell, row 4 and column 9 counted from 0, and both must be
    // in place before ResetConsole reads them. Clearing the blink bit of 0xCA gives 0x4A.
    SetMemB(ColorTextSeg, (4 * 80 + 9) * 2 + 1, 0xCA);  // column 10, row 5
    SetMemW(BiosDataSeg, BiosCursorPos, 0x0409);
    pc::ResetConsole();
    attr = TextAttr;
  });
  EXPECT_EQ(attr, 0x4A);
}

// Resetting the console while in graphics has to leave mode 3 in the machine and in LastMode
// alike, with the normal attribute 0x07.
TEST(ConsoleStart, GraphicsModeBecomesColourText) {
  bool graphics = true;
  Byte mode = 0;
  Word lastMode = 0;
  Byte attr = 0;
  RunConsole([&] {
    TheMachine().SetGraphicsMode();
    pc::ResetConsole();
    graphics = TheMachine().Graphics();
    mode = TheMachine().VideoMode();
    lastMode = LastMode;
    attr = TextAttr;
  });
  EXPECT_FALSE(graphics);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(lastMode, 3);
  EXPECT_EQ(attr, 0x07);
}

TEST(ConsoleStart, MonochromeMachineKeepsModeSevenAndWritesToB000) {
  pc::MachineConfig config;
  config.monochrome = true;
  Word lastMode = 0;
  bool snow = true;
  RunConsole([&] {
    lastMode = LastMode;
    snow = CheckSnow;
    Write('M');
  }, config);
  EXPECT_EQ(lastMode, Mono);
  EXPECT_FALSE(snow);
  EXPECT_EQ(ScreenCell(1, 1, MonoTextSeg).ch, 'M');
}

// The first run changes the window, attribute and snow flag on purpose; the second only looks, so
// a value carried over between runs shows up as a failure.
TEST(ConsoleStart, EveryRunStartsFromFreshState) {
  RunConsole([] {
    Window(10, 10, 20, 20);
    TextAttr = 0x4F;
    CheckSnow = true;
  });
  Word min = 1, max = 0;
  Byte attr = 0;
  bool snow = true;
  RunConsole([&] { min = WindMin, max = WindMax, attr = TextAttr, snow = CheckSnow; });
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 0x184F);
  EXPECT_EQ(attr, 0x07);
  EXPECT_FALSE(snow);
}

// ---- Text modes ---------------------------------------------------------------

TEST(ConsoleTextMode, SetsModeWholeWindowAndNormalAttribute) {
  // The 40-column modes end at 0x1827, column 39 and row 24 from 0. CO80 + 256 must act exactly as
  // CO80 and also leave 3 in LastMode, so the extra high byte is not kept.
  struct Case {
    Integer mode;
    Word lastMode, windMax;
    Byte biosMode;
  } cases[] = {
      {CO80, 3, 0x184F, 3}, {BW80, 2, 0x184F, 2}, {CO40, 1, 0x1827, 1},
      {BW40, 0, 0x1827, 0}, {Mono, 7, 0x184F, 7}, {CO80 + 256, 3, 0x184F, 3},
  };
  for (const Case& c : cases) {
    Word lastMode = 0, min = 1, max = 0;
    Byte attr = 0, biosMode = 0xFF;
    Cursor at{};
    RunConsole([&] {
      // A small window, a moved cursor and a changed colour are set first, so that the checks on
      // the full window, position (1, 1) and attribute 0x07 can only pass if TextMode resets them.
      Window(5, 5, 20, 10);
      GotoXY(3, 3);
      TextAttr = 0x1F;
      TextMode(c.mode);
      lastMode = LastMode, min = WindMin, max = WindMax, attr = TextAttr;
      biosMode = TheMachine().VideoMode();
      at = Where();
    });
    EXPECT_EQ(lastMode, c.lastMode) << c.mode;
    EXPECT_EQ(biosMode, c.biosMode) << c.mode;
    EXPECT_EQ(min, 0) << c.mode;
    EXPECT_EQ(max, c.windMax) << c.mode;
    EXPECT_EQ(attr, 0x07) << c.mode;
    EXPECT_EQ(at, (Cursor{1, 1})) << c.mode;
  }
}

TEST(ConsoleTextMode, ClearsTheScreen) {
  RunConsole([] {
    FillPattern();
    TextMode(CO80);
  });
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(ScreenRow(row, 1, 80), std::string(80, ' ')) << row;
  }
  EXPECT_EQ(ScreenCell(80, 25), (Cell{' ', 0x07}));
}

TEST(ConsoleTextMode, FortyColumnModeWrapsAtColumnForty) {
  Cursor at{};
  RunConsole([&] {
    TextMode(CO40);
    GotoXY(40, 1);
    Write("ab");
    at = Where();
  });
  // 40 columns a row: row 2 starts at byte 80.
  EXPECT_EQ(TheMachine().At(ColorTextSeg, 78)[0], 'a');
  EXPECT_EQ(TheMachine().At(ColorTextSeg, 80)[0], 'b');
  EXPECT_EQ(at, (Cursor{2, 2}));
}

// ---- Window and cursor --------------------------------------------------------

TEST(ConsoleWindow, InvalidCornersAreIgnored) {
  // The accepted cases include a single cell and a single column, so equal corners are allowed.
  // Refused are a coordinate of 0, a first corner beyond the second, and a second corner past
  // column 80 or row 25.
  struct Case {
    Byte x1, y1, x2, y2;
    bool valid;
  } cases[] = {
      {1, 1, 80, 25, true},   {80, 25, 80, 25, true}, {5, 5, 5, 20, true},
      {0, 1, 80, 25, false},  {1, 0, 80, 25, false},  {6, 5, 5, 20, false},
      {5, 21, 10, 20, false}, {1, 1, 81, 25, false},  {1, 1, 80, 26, false},
      {255, 1, 255, 1, false},
  };
  for (const Case& c : cases) {
    Word min = 0, max = 0;
    Cursor at{};
    RunConsole([&] {
      // This valid window with the cursor at (2, 2) is what a refused call must leave untouched.
      // Its corners are stored 0-based with the row in the high byte: (3, 4) as 0x0302 and (30,
      // 12) as 0x0B1D.
      Window(3, 4, 30, 12);
      GotoXY(2, 2);
      Window(c.x1, c.y1, c.x2, c.y2);
      min = WindMin, max = WindMax;
      at = Where();
    });
    std::string what = std::to_string(c.x1) + "," + std::to_string(c.y1) + "," +
                       std::to_string(c.x2) + "," + std::to_string(c.y2);
    if (c.valid) {
      EXPECT_EQ(min, ((c.y1 - 1) << 8) | (c.x1 - 1)) << what;
      EXPECT_EQ(max, ((c.y2 - 1) << 8) | (c.x2 - 1)) << what;
      EXPECT_EQ(at, (Cursor{1, 1})) << what;  // a new window homes the cursor
    } else {
      EXPECT_EQ(min, 0x0302) << what;
      EXPECT_EQ(max, 0x0B1D) << what;
      EXPECT_EQ(at, (Cursor{2, 2})) << what;
    }
  }
}

TEST(ConsoleWindow, GotoXYOutsideTheWindowIsIgnored) {
  struct Case {
    Byte x, y;
    Cursor expected;
  } cases[] = {
      {1, 1, {1, 1}},   {10, 5, {10, 5}}, {7, 3, {7, 3}},  {0, 3, {4, 2}},
      {3, 0, {4, 2}},   {11, 3, {4, 2}},  {3, 6, {4, 2}},  {255, 255, {4, 2}},
  };
  for (const Case& c : cases) {
    Cursor at{};
    Word bios = 0;
    RunConsole([&] {
      Window(21, 11, 30, 15);  // 10 by 5
      // A refused move has to leave the cursor at this (4, 2), which is why that position is
      // expected for every out-of-range case. For the accepted (7, 3) the BIOS word is row 12,
      // column 26 from 0, or 0x0C1A.
      GotoXY(4, 2);
      GotoXY(c.x, c.y);
      at = Where();
      bios = MemW(BiosDataSeg, BiosCursorPos);
    });
    EXPECT_EQ(at, c.expected) << int(c.x) << "," << int(c.y);
    // The BIOS keeps the screen position, 0-based, row in the high byte.
    EXPECT_EQ(bios, ((10 + c.expected.y - 1) << 8) | (20 + c.expected.x - 1));
  }
}

TEST(ConsoleWindow, WhereIsRelativeToCornersStoredDirectly) {
  // The toolkit shrinks the window by storing the corners; the cursor stays
  // on its screen cell, so the window-relative position reads one less.
  Cursor at{};
  RunConsole([&] {
    Window(10, 5, 30, 15);
    GotoXY(3, 4);
    // Adding 0x0101 moves the top left corner one row down and one column right without touching
    // the cursor. The cursor stands at screen column 12, row 8; measured from the new corner (11,
    // 6) that is (2, 3).
    WindMin += 0x0101;
    WindMax -= 0x0101;
    at = Where();
  });
  EXPECT_EQ(at, (Cursor{2, 3}));
}

// ---- Colours ------------------------------------------------------------------

TEST(ConsoleColours, TextColorAndBackgroundFormulas) {
  // The expected colours fit (attr & 0x70) | n, and the backgrounds (attr & 0x8F) | ((n & 7) <<
  // 4). For attr 0x9E and n 4 that gives 0x10 | 4 = 0x14 and 0x8E | 0x40 = 0xCE.
  struct Case {
    Byte attr, n, afterColor, afterBackground;
  } cases[] = {
      {0x07, 15, 0x0F, 0x77},  // light grey background from 15 and 7
      {0x1E, 0, 0x10, 0x0E},
      {0x9E, 4, 0x14, 0xCE},   // TextColor drops the blink bit, TextBackground keeps it
      {0x00, 31, 0x1F, 0x70},  // 16 and up: N's own bits land in the background
      {0x34, 0x84, 0xB4, 0x44},  // N with the blink bit
      {0xFF, 8, 0x78, 0x8F},   // background 8 is 0 once masked with 7
  };
  for (const Case& c : cases) {
    Byte color = 0, background = 0;
    RunConsole([&] {
      TextAttr = c.attr;
      TextColor(c.n);
      color = TextAttr;
      // TextColor has already changed the attribute, so it is set again to let TextBackground
      // start from the same value.
      TextAttr = c.attr;
      TextBackground(c.n);
      background = TextAttr;
    });
    EXPECT_EQ(color, c.afterColor) << int(c.attr) << " " << int(c.n);
    EXPECT_EQ(background, c.afterBackground) << int(c.attr) << " " << int(c.n);
  }
}

// ---- Clearing and line moves --------------------------------------------------

class ConsoleLines : public ::testing::Test {
 protected:
  // Window columns 11..20, rows 6..10 over the pattern.
  static void PrepareWindow() {
    // The pattern goes in before the window and colour are set, so whatever a test then changes
    // stands out against it. 0x4E lies outside the pattern's attributes 0x10 to 0x16, so a blanked
    // cell can't pass for an old one.
    FillPattern();
    Window(11, 6, 20, 10);
    TextAttr = 0x4E;
  }

  static bool InWindow(int col, int row) { return col >= 11 && col <= 20 && row >= 6 && row <= 10; }

  // Compares every cell outside the window with the pattern, which catches an operation that works
  // on full screen rows. The ASSERT leaves this helper at the first difference and so avoids a
  // failure for each of up to 1950 cells.
  static void ExpectOutsideUntouched() {
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        if (!InWindow(col, row)) {
          ASSERT_EQ(ScreenCell(col, row), PatternCell(col, row)) << col << "," << row;
        }
      }
    }
  }
};

TEST_F(ConsoleLines, ClrScrBlanksTheWindowInTextAttrAndHomes) {
  Cursor at{};
  RunConsole([&] {
    PrepareWindow();
    GotoXY(5, 4);
    ClrScr();
    at = Where();
  });
  EXPECT_EQ(at, (Cursor{1, 1}));
  for (int row = 6; row <= 10; ++row) {
    for (int col = 11; col <= 20; ++col) EXPECT_EQ(ScreenCell(col, row), (Cell{' ', 0x4E}));
  }
  ExpectOutsideUntouched();
}

TEST_F(ConsoleLines, ClrEolBlanksToTheWindowEdgeWithoutMoving) {
  Cursor at{};
  RunConsole([&] {
    PrepareWindow();
    GotoXY(4, 2);
    ClrEol();
    at = Where();
  });
  EXPECT_EQ(at, (Cursor{4, 2}));
  for (int col = 11; col <= 20; ++col) {
    // Window column 4 is screen column 11 + 4 - 1 = 14, and window row 2 is screen row 7. The cell
    // under the cursor is blanked too, while columns 11 to 13 keep the pattern.
    Cell expected = col >= 14 ? Cell{' ', 0x4E} : PatternCell(col, 7);
    EXPECT_EQ(ScreenCell(col, 7), expected) << col;
  }
  ExpectOutsideUntouched();
}

// The cursor is on screen row 7. That row turns blank, old rows 7 to 9 move to 8 to 10, and old
// row 10 is lost; the whole window row moves although the cursor stands in its column 6.
TEST_F(ConsoleLines, InsLineMovesTheRowsBelowDownAndLosesTheBottom) {
  Cursor at{};
  RunConsole([&] {
    PrepareWindow();
    GotoXY(6, 2);
    InsLine();
    at = Where();
  });
  EXPECT_EQ(at, (Cursor{6, 2}));
  for (int col = 11; col <= 20; ++col) {
    EXPECT_EQ(ScreenCell(col, 6), PatternCell(col, 6));
    EXPECT_EQ(ScreenCell(col, 7), (Cell{' ', 0x4E}));
    EXPECT_EQ(ScreenCell(col, 8), PatternCell(col, 7));
    EXPECT_EQ(ScreenCell(col, 10), PatternCell(col, 9));
  }
  ExpectOutsideUntouched();
}

// Deleting screen row 7 pulls rows 8 to 10 up by one and leaves row 10 blank in the current
// attribute. Row 6, above the cursor, must not move.
TEST_F(ConsoleLines, DelLineMovesTheRowsBelowUpAndBlanksTheBottom) {
  RunConsole([] {
    PrepareWindow();
    GotoXY(1, 2);
    DelLine();
  });
  for (int col = 11; col <= 20; ++col) {
    EXPECT_EQ(ScreenCell(col, 6), PatternCell(col, 6));
    EXPECT_EQ(ScreenCell(col, 7), PatternCell(col, 8));
    EXPECT_EQ(ScreenCell(col, 9), PatternCell(col, 10));
    EXPECT_EQ(ScreenCell(col, 10), (Cell{' ', 0x4E}));
  }
  ExpectOutsideUntouched();
}

// ---- Character output ---------------------------------------------------------

TEST(ConsoleOutput, ControlCodesAndWrapping) {
  // Window columns 11..20, rows 6..8 (10 by 3); the cursor starts at `from`.
  struct Case {
    const char* name;
    // A std::string carries its length, so the case with byte 0 really sends one character; a
    // plain C string would end before it.
    std::string bytes;
    Cursor from, to;
    unsigned bells;
  } cases[] = {
      {"glyph", "A", {3, 2}, {4, 2}, 0},
      {"bell", "\a", {3, 2}, {3, 2}, 1},
      {"backspace", "\b", {3, 2}, {2, 2}, 0},
      {"backspace at the left edge", "\b", {1, 2}, {1, 2}, 0},
      {"line feed keeps the column", "\n", {3, 2}, {3, 3}, 0},
      {"carriage return", "\r", {3, 2}, {1, 2}, 0},
      {"CR LF", "\r\n", {3, 2}, {1, 3}, 0},
      {"last column wraps", "A", {10, 2}, {1, 3}, 0},
      {"line feed on the bottom row scrolls", "\n", {3, 3}, {3, 3}, 0},
      {"wrap on the bottom row scrolls", "A", {10, 3}, {1, 3}, 0},
      {"byte 0 is a glyph", std::string(1, '\0'), {3, 2}, {4, 2}, 0},
      {"255 is a glyph", "\xFF", {3, 2}, {4, 2}, 0},
  };
  for (const Case& c : cases) {
    Cursor at{};
    unsigned bells = 0;
    {
      // The host is created here and not through RunConsole because its bell count is read after
      // the run.
      HeadlessHost host;
      pc::RunBody(host, [&] {
        Window(11, 6, 20, 8);
        GotoXY(static_cast<Byte>(c.from.x), static_cast<Byte>(c.from.y));
        Write(c.bytes);
        at = Where();
      }, {});
      bells = host.Bells();
    }
    EXPECT_EQ(at, c.to) << c.name;
    EXPECT_EQ(bells, c.bells) << c.name;
  }
}

TEST(ConsoleOutput, GlyphTakesTextAttrAtTheCursor) {
  RunConsole([] {
    GotoXY(5, 3);
    TextAttr = 0x9C;
    Write('\x01');
    TextAttr = 0x2F;
    // The attribute is taken at the time of each write, so the first glyph keeps 0x9C after the
    // change. Code 1 and 0x7F are drawn as glyphs here and are not treated as control codes.
    Write(std::string_view("\x7F\xDB"));
  });
  EXPECT_EQ(ScreenCell(5, 3), (Cell{0x01, 0x9C}));
  EXPECT_EQ(ScreenCell(6, 3), (Cell{0x7F, 0x2F}));
  EXPECT_EQ(ScreenCell(7, 3), (Cell{0xDB, 0x2F}));
}

TEST(ConsoleOutput, ScrollingMovesOnlyTheWindowAndBlanksTheNewLineInTextAttr) {
  Cursor at{};
  RunConsole([&] {
    FillPattern();
    Window(11, 6, 20, 8);
    TextAttr = 0x3A;
    GotoXY(1, 3);
    // The ten digits fill screen row 8, and passing its last column scrolls the window, which
    // carries them up to row 7 and old row 7 up to row 6. X and Y then take columns 11 and 12,
    // leaving the cursor at (3, 3).
    Write("0123456789XY");  // fills the bottom row, wraps, scrolls
    at = Where();
  });
  EXPECT_EQ(at, (Cursor{3, 3}));
  for (int col = 11; col <= 20; ++col) {
    EXPECT_EQ(ScreenCell(col, 6), PatternCell(col, 7)) << col;
    EXPECT_EQ(ScreenCell(col, 7), (Cell{static_cast<Byte>('0' + col - 11), 0x3A})) << col;
  }
  EXPECT_EQ(ScreenCell(11, 8), (Cell{'X', 0x3A}));
  EXPECT_EQ(ScreenCell(12, 8), (Cell{'Y', 0x3A}));
  for (int col = 13; col <= 20; ++col) EXPECT_EQ(ScreenCell(col, 8), (Cell{' ', 0x3A})) << col;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (col >= 11 && col <= 20 && row >= 6 && row <= 8) continue;
      ASSERT_EQ(ScreenCell(col, row), PatternCell(col, row)) << col << "," << row;
    }
  }
}

// The wrap happens as soon as the last column is written, not at the next character. The single
// 'x' therefore ends up on row 24, every row has moved up by one, and the cursor waits on a blank
// row 25.
TEST(ConsoleOutput, BottomRightCellOfTheScreenScrollsTheScreen) {
  Cursor at{};
  RunConsole([&] {
    FillPattern();
    GotoXY(80, 25);
    TextAttr = 0x17;
    Write('x');
    at = Where();
  });
  EXPECT_EQ(at, (Cursor{1, 25}));
  EXPECT_EQ(ScreenCell(80, 24), (Cell{'x', 0x17}));
  EXPECT_EQ(ScreenCell(1, 1), PatternCell(1, 2));
  EXPECT_EQ(ScreenRow(25, 1, 80), std::string(80, ' '));
}

// Window position (3, 2) is screen column 7, row 6. The first line end goes to window row 3 and
// the second, with no text, to row 4, each time back in column 1.
TEST(ConsoleOutput, WriteLnEndsWithCarriageReturnAndLineFeed) {
  Cursor at{};
  RunConsole([&] {
    Window(5, 5, 30, 10);
    GotoXY(3, 2);
    WriteLn("hi");
    WriteLn();
    at = Where();
  });
  EXPECT_EQ(ScreenRow(6, 7, 8), "hi");
  EXPECT_EQ(at, (Cursor{1, 4}));
}

TEST(ConsoleOutput, CursorLeftOutsideTheWindowStartsInsideIt) {
  // Corners stored directly can leave the cursor outside; output then starts
  // at the nearest window cell instead of writing beside the window.
  RunConsole([] {
    FillPattern();
    Window(10, 5, 30, 15);  // cursor at screen (10, 5)
    // Storing the corner directly skips the homing that Window does, so the cursor stays at (10,
    // 5), above and to the left of the new corner. The Q must appear in the corner cell and the
    // old cursor cell must keep its pattern.
    WindMin = 0x0613;       // column 20, row 7
    Write('Q');
  });
  EXPECT_EQ(ScreenCell(10, 5), PatternCell(10, 5));
  EXPECT_EQ(ScreenCell(20, 7).ch, 'Q');
}

// The display version has to rise for a written character and also for a cursor move that changes
// no cell. The view counts the cursor from 0, so GotoXY(7, 9) appears as column 6, row 8.
TEST(ConsoleOutput, ScreenChangesReachTheDisplay) {
  std::uint64_t before = 0, afterWrite = 0, afterGoto = 0;
  int col = -1, row = -1;
  RunConsole([&] {
    before = TheMachine().Display().version;
    Write('a');
    afterWrite = TheMachine().Display().version;
    GotoXY(7, 9);
    pc::DisplayView view = TheMachine().Display();
    afterGoto = view.version;
    col = view.cursorCol, row = view.cursorRow;
  });
  EXPECT_GT(afterWrite, before);
  EXPECT_GT(afterGoto, afterWrite);
  EXPECT_EQ(col, 6);
  EXPECT_EQ(row, 8);
}

}  // namespace
