// The direct video writer: clipped runs, frames, block save and restore,
// the video segment, and the retrace-synchronised path.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/crt.h"
#include "platform/memory.h"
#include "tests/textui/harness.h"
#include "textui/video.h"

using harness::AttrAt;
using harness::CharAt;
using harness::RowText;
using harness::RunOnHost;

namespace {

using CellList = std::vector<std::pair<int, int>>;  // (column, row), 1-based screen

// The screen cells that differ between two pages.
CellList Changed(const harness::Bytes& before, const harness::Bytes& after) {
  // Goes through the page row by row, so expected lists must have the same order to compare equal.
  // A cell rewritten with its old character and attribute does not count as changed.
  CellList out;
  for (int i = 0; i < 2000; ++i) {
    // Index 0 is cell (1, 1), index 80 is (1, 2) and index 1999 is (80, 25).
    if (before[2 * i] != after[2 * i] || before[2 * i + 1] != after[2 * i + 1]) out.emplace_back(i % 80 + 1, i / 80 + 1);
  }
  return out;
}

// Both ends are included: Cells(11, 13, 6) gives three cells, Cells(30, 30, 6) one.
CellList Cells(int fromCol, int toCol, int row) {
  CellList out;
  for (int c = fromCol; c <= toCol; ++c) out.emplace_back(c, row);
  return out;
}

// Runs `draw` inside the window (11, 6)-(30, 10) over a patterned screen and
// returns the cells it changed.
CellList ChangedByInWindow(const std::function<void()>& draw) {
  harness::Bytes before, after;
  RunOnHost([&] {
    // The pattern has only lower-case letters as characters, so a '#' or '*' is sure to show as a
    // change wherever it lands.
    harness::FillPattern(pc::TheMachine().TextPage());
    Window(11, 6, 30, 10);
    // Taken after the pattern and the window are set, so that only the work of draw lies between
    // the two copies.
    before = harness::ScreenBytes();
    draw();
    after = harness::ScreenBytes();
  });
  return Changed(before, after);
}

// Position and count are relative to the window, the expected cells to the screen: (15, 5) in the
// window at (11, 6) is screen cell (25, 10).
struct RunCase {
  const char* name;
  int x, y, count;
  CellList expected;
};

// Besides plain clipping, two cases aim at byte arithmetic. Column 250 lies at 11 + 250 - 1 = 260
// on the screen, which a byte would wrap to 4, and row 252 at 257, which would wrap to 1. Neither
// may write anything.
TEST(PutChars, ClipsToTheWindowAndNeverWraps) {
  const RunCase cases[] = {
      {"top left", 1, 1, 3, Cells(11, 13, 6)},
      {"last column, count 5", 20, 1, 5, Cells(30, 30, 6)},
      {"cut at the right edge", 15, 5, 200, Cells(25, 30, 10)},
      {"whole bottom row", 1, 5, 20, Cells(11, 30, 10)},
      {"x = 0", 0, 1, 3, {}},
      {"y = 0", 1, 0, 3, {}},
      {"x beyond the width", 21, 1, 1, {}},
      {"y beyond the height", 1, 6, 1, {}},
      {"column carries past 255", 250, 1, 1, {}},
      {"row carries past 255", 1, 252, 1, {}},
      {"count 0", 1, 1, 0, {}},
  };
  for (const RunCase& c : cases) {
    CellList got = ChangedByInWindow([&] {
      // The table holds int for readability; its values all fit a Byte, 252 being the largest.
      PutChars(static_cast<Byte>(c.x), static_cast<Byte>(c.y), static_cast<Byte>(c.count), '#', 0x4F);
    });
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(PutString, WritesItsCharactersInOneAttributeClipped) {
  struct StringCase {
    const char* name;
    int x, y;
    std::string text;
    CellList expected;
  };
  const StringCase cases[] = {
      {"inside", 3, 2, "abc", Cells(13, 15, 7)},
      {"cut at the right edge", 18, 2, "abcdef", Cells(28, 30, 7)},
      {"empty", 1, 1, "", {}},
      {"x = 0", 0, 2, "abc", {}},
      {"y beyond the height", 1, 6, "abc", {}},
  };
  // This loop checks only where the text lands. Characters and attributes are checked in the run
  // after it.
  for (const StringCase& c : cases) {
    CellList got = ChangedByInWindow(
        [&] { PutString(static_cast<Byte>(c.x), static_cast<Byte>(c.y), c.text, 0x1E); });
    EXPECT_EQ(got, c.expected) << c.name;
  }
  RunOnHost([] {
    Window(11, 6, 30, 10);
    // Column 18 is screen column 28, so only three of the six characters fit before the right edge
    // at 30.
    PutString(18, 2, "abcdef", 0x1E);
  });
  EXPECT_EQ(RowText(7, 28, 30), "abc");
  EXPECT_EQ(AttrAt(28, 7), 0x1E);
  EXPECT_EQ(AttrAt(30, 7), 0x1E);
}

TEST(FillWindow, FillsExactlyTheWindow) {
  CellList got = ChangedByInWindow([] { FillWindow('*', 0x2A); });
  CellList expected;
  // Rows on the outside and columns on the inside, the order in which Changed lists cells. In all
  // there are 5 * 20 = 100.
  for (int row = 6; row <= 10; ++row) {
    for (int col = 11; col <= 30; ++col) expected.emplace_back(col, row);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(CharAt(11, 6), '*');
  EXPECT_EQ(AttrAt(30, 10), 0x2A);
}

TEST(WindowBlock, RestoreGivesBackExactlyWhatWasSaved) {
  harness::Bytes before, after;
  Word size = 0, whole = 0, single = 0;
  RunOnHost([&] {
    harness::FillPattern(pc::TheMachine().TextPage());
    // No window has been set yet, so this is the size for the full screen, 80 * 25 * 2 = 4000
    // bytes.
    whole = WindowBufferSize();
    Window(5, 5, 5, 5);
    single = WindowBufferSize();
    Window(3, 4, 60, 20);
    before = harness::ScreenBytes();
    // The size follows the current window, so it is asked for after Window: columns 3 to 60 and
    // rows 4 to 20 make 58 * 17 * 2 = 1972 bytes.
    size = WindowBufferSize();
    std::vector<Byte> buffer(size);
    // Save and restore get a bare pointer and no length. The window must stay the same from the
    // size query to the restore, or the buffer no longer fits.
    SaveWindowBlock(buffer.data());
    // Overwrites every cell of the window, so a row or column missed by the restore would show in
    // the comparison.
    FillWindow('x', 0x70);
    PutString(1, 1, "overwritten", 0x4F);
    RestoreWindowBlock(buffer.data());
    after = harness::ScreenBytes();
  });
  EXPECT_EQ(whole, 4000);
  EXPECT_EQ(single, 2);
  EXPECT_EQ(size, 58 * 17 * 2);
  EXPECT_EQ(after, before);
}

TEST(WindowBlock, BufferHoldsTheRowsInVideoLayout) {
  std::vector<Byte> buffer;
  RunOnHost([&] {
    harness::FillPattern(pc::TheMachine().TextPage());
    // Two columns at the right edge on two rows. The buffer has only these 8 bytes, with the rows
    // joined directly and not 160 bytes apart as on the page.
    Window(79, 2, 80, 3);
    buffer.resize(WindowBufferSize());
    SaveWindowBlock(buffer.data());
  });
  const unsigned char* page = harness::Page();
  // Byte offset of a 1-based cell: (79, 2) gives (80 + 78) * 2 = 316. The attribute follows at
  // 317.
  auto at = [&](int col, int row) { return static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2); };
  std::vector<Byte> expected;
  for (int row = 2; row <= 3; ++row) {
    for (int col = 79; col <= 80; ++col) {
      expected.push_back(page[at(col, row)]);
      expected.push_back(page[at(col, row) + 1]);
    }
  }
  EXPECT_EQ(buffer, expected);
}

// The top edge of a framed window as a string, with the title where it lands.
std::string FramedTop(int width, const std::string& title) {
  std::string top;
  RunOnHost([&] {
    // The window starts at column 1, so string index 0 is the left corner and index width - 1 the
    // right one.
    Window(1, 1, static_cast<Byte>(width), 5);
    FrameWindow(title, DoubleFrame, 0x1E, 0x1F);
    // Reads by screen column, so it does not matter that FrameWindow has made the window smaller.
    top = RowText(1, 1, width);
  });
  return top;
}

TEST(FrameWindow, CentresTheTitleAndCutsItToTheFrame) {
  std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  // A frame of 10 has room for 8 title characters between the corners. The literals are split
  // because a hex escape would swallow the A to F after it as further digits.
  EXPECT_EQ(FramedTop(10, twenty), "\xC9" "ABCDEFGH" "\xBB");

  std::string top = FramedTop(60, "Hello World");  // 11 characters: starts at column 25
  // (60 - 11) / 2 = 24 cells lie before the title, corner included. The odd cell goes to the
  // right: 23 edge characters on the left, 24 on the right.
  EXPECT_EQ(top.substr(24, 11), "Hello World");
  EXPECT_EQ(top.substr(1, 23), std::string(23, '\xCD'));
  EXPECT_EQ(top.substr(35, 24), std::string(24, '\xCD'));

  EXPECT_EQ(FramedTop(12, ""), "\xC9" + std::string(10, '\xCD') + "\xBB");

  // 70 characters are cut to 63 on entry, which then fit a frame of 80.
  std::string seventy;
  // The 70 characters are all different, so a title shifted or cut at the wrong end cannot match.
  for (int i = 0; i < 70; ++i) seventy += static_cast<char>('!' + i);
  top = FramedTop(80, seventy);
  // (80 - 63) / 2 = 8, so the title fills indexes 8 to 70 and the edge must show right beside it
  // at 7 and 71.
  EXPECT_EQ(top.substr(8, 63), seventy.substr(0, 63));
  EXPECT_EQ(top[71], '\xCD');
  EXPECT_EQ(top[7], '\xCD');
}

TEST(FrameWindow, DrawsTheEdgesInTheFrameAttributeAndShrinksTheWindow) {
  Word windMin = 0, windMax = 0;
  int x = 0, y = 0, attr = 0;
  RunOnHost([&] {
    Window(5, 3, 14, 5);  // 10 by 3
    // Window cell (4, 2) is screen cell (8, 4), inside the future frame, so the cursor has a valid
    // place in the smaller window.
    GotoXY(4, 2);
    // An attribute that differs from both frame attributes, to show that drawing the frame leaves
    // TextAttr alone.
    TextAttr = 0x5A;
    FrameWindow("T", SingleFrame, 0x1E, 0x1F);
    windMin = WindMin;
    windMax = WindMax;
    x = WhereX();
    y = WhereY();
    attr = TextAttr;
  });
  // The one-letter title has (10 - 1) / 2 = 4 cells before it and lands on screen column 5 + 4 =
  // 9.
  EXPECT_EQ(RowText(3, 5, 14), "\xDA\xC4\xC4\xC4T\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(CharAt(5, 4), 0xB3);
  EXPECT_EQ(CharAt(14, 4), 0xB3);
  EXPECT_EQ(RowText(5, 5, 14), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(AttrAt(9, 3), 0x1E);   // title
  EXPECT_EQ(AttrAt(8, 3), 0x1F);   // edge
  EXPECT_EQ(AttrAt(14, 5), 0x1F);  // corner
  EXPECT_EQ(windMin, 0x0305);      // columns 6..13, row 4 (0-based 5..12, 3)
  // The high byte is the row, the low byte the column: row 3, column 12. Taking off the frame
  // leaves 8 by 1 of the 10 by 3 window.
  EXPECT_EQ(windMax, 0x030C);
  // The cursor stays on its screen cell (8, 4); window-relative that is one less.
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(attr, 0x5A);
}

TEST(WindowState, RestoreAfterSaveChangesNothingAndDoesNotHome) {
  Word windMin = 0, windMax = 0;
  int x = 0, y = 0, attr = 0;
  RunOnHost([&] {
    Window(10, 5, 40, 20);
    // A place away from the top left corner. Window homes the cursor, so a restore that merely
    // called it would end at (1, 1).
    GotoXY(7, 9);
    TextAttr = 0x3C;
    WindowState s;
    SaveWindowState(s);
    RestoreWindowState(s);
    windMin = WindMin;
    windMax = WindMax;
    x = WhereX();
    y = WhereY();
    attr = TextAttr;
  });
  // Corners are kept 0-based with the row in the high byte: (10, 5) becomes 0x0409 and (40, 20)
  // becomes 0x1327, row 19 and column 39.
  EXPECT_EQ(windMin, 0x0409);
  EXPECT_EQ(windMax, 0x1327);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
  EXPECT_EQ(attr, 0x3C);
}

TEST(WindowState, RestoreSetsTheCornersWithoutChecking) {
  Word windMin = 0, windMax = 0;
  int x = 0, y = 0;
  RunOnHost([&] {
    // Filled by hand, without a save before it: upper left corner, lower right corner, cursor x
    // and y, attribute. The corners are columns 3 to 48 and rows 2 to 10, 0-based.
    WindowState s{0x0203, 0x0A30, 5, 4, 0x71};
    RestoreWindowState(s);
    windMin = WindMin;
    windMax = WindMax;
    x = WhereX();
    y = WhereY();
  });
  EXPECT_EQ(windMin, 0x0203);
  EXPECT_EQ(windMax, 0x0A30);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(harness::CursorCol(), 8);  // screen column 4 + 5 - 1
  // The top row is 3 in 1-based terms, so window row 4 is screen row 3 + 4 - 1 = 6.
  EXPECT_EQ(harness::CursorRow(), 6);
}

TEST(VideoSegment, ModeSevenWritesGoToTheMonochromePage) {
  Byte mono = 0, colour = 0;
  pc::MachineConfig config;
  config.monochrome = true;
  RunOnHost(
      [&] {
        PutChars(1, 1, 1, 'M', 0x07);
        // Both segments are read, since the character must reach the selected page and also stay
        // out of the other one.
        mono = MemB(MonoTextSeg, 0);
        colour = MemB(ColorTextSeg, 0);
      },
      {}, config);
  EXPECT_EQ(mono, 'M');
  EXPECT_NE(colour, 'M');

  // The same write with the default configuration, where the two pages change roles.
  RunOnHost([&] {
    PutChars(1, 1, 1, 'C', 0x07);
    mono = MemB(MonoTextSeg, 0);
    colour = MemB(ColorTextSeg, 0);
  });
  EXPECT_EQ(colour, 'C');
  EXPECT_NE(mono, 'C');
}

// With CheckSnow set every cell is stored on its own, with interrupts off from
// the wait for the retrace until the store.
TEST(Retrace, EachCellWaitsForTheRetraceWithInterruptsOff) {
  unsigned disables = 0;
  bool enabled = false;
  harness::Bytes before, after;
  pc::Nanos elapsed = 0;
  RunOnHost([&] {
    harness::FillPattern(pc::TheMachine().TextPage());
    before = harness::ScreenBytes();
    CheckSnow = true;
    pc::Nanos start = pc::TheMachine().Now();
    // The count is running already, so only the difference from here belongs to the calls below.
    unsigned base = pc::TheMachine().InterruptDisables();
    PutChars(1, 1, 5, '#', 0x4F);       // 5 cells
    PutString(1, 2, "abc", 0x1E);       // 3 cells
    // Four columns by two rows. Each of the three block calls below handles these 8 cells once.
    Window(1, 3, 4, 4);
    std::vector<Byte> buffer(WindowBufferSize());
    // Reading video memory waits just as writing does, so saving adds 8 to the count as well.
    SaveWindowBlock(buffer.data());     // 8 cells
    FillWindow('.', 0x07);              // 8 cells
    RestoreWindowBlock(buffer.data());  // 8 cells
    disables = pc::TheMachine().InterruptDisables() - base;
    enabled = pc::TheMachine().InterruptsEnabled();
    elapsed = pc::TheMachine().Now() - start;
    // Switched off again so that the setting does not carry over to whatever runs next.
    CheckSnow = false;
    after = harness::ScreenBytes();
  });
  // One disable for each cell, 32 in all. A routine that waited once per row or per call would
  // stay below that.
  EXPECT_EQ(disables, 5u + 3u + 8u + 8u + 8u);
  // Interrupts must be on again at the end, so the last cell's disable was undone too.
  EXPECT_TRUE(enabled);
  EXPECT_GT(elapsed, 0u);  // the waits took display time
  EXPECT_EQ(harness::RowText(1, 1, 5), "#####");
  EXPECT_EQ(harness::RowText(2, 1, 3), "abc");
  // Rows 3 and 4 are back as they were.
  for (int i = 160; i < 320; ++i) EXPECT_EQ(after[2 * i], before[2 * i]) << i;
}

TEST(Retrace, WithoutCheckSnowNothingWaits) {
  unsigned disables = 0;
  pc::Nanos elapsed = 0;
  RunOnHost([&] {
    pc::Nanos start = pc::TheMachine().Now();
    unsigned base = pc::TheMachine().InterruptDisables();
    // Relies on CheckSnow being off when the body starts; the test does not set it.
    PutChars(1, 1, 80, '#', 0x4F);
    FillWindow(' ', 0x07);
    disables = pc::TheMachine().InterruptDisables() - base;
    elapsed = pc::TheMachine().Now() - start;
  });
  EXPECT_EQ(disables, 0u);
  // Exactly zero can be asked for because the clock is virtual: 80 cells and then the whole screen
  // are written without moving it.
  EXPECT_EQ(elapsed, 0u);
}

}  // namespace
