// Pop-up windows: the look of an open window, its shadow, nesting, and the
// exact return of the screen and console state on closing.
#include <gtest/gtest.h>

#include <string>

#include "platform/crt.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "tests/textui/harness.h"
#include "textui/windows.h"

using harness::AttrAt;
using harness::CharAt;
using harness::RowText;
using harness::RunOnHost;

namespace {

// Window corners, cursor and attribute as one value that a single expectation can compare. Each
// corner word holds column minus one in the low byte and row minus one in the high byte: column
// 11, row 8 is 0x070A.
struct ConsoleState {
  Word windMin = 0, windMax = 0;
  int x = 0, y = 0, attr = 0;
  bool operator==(const ConsoleState&) const = default;
};

ConsoleState Console() { return {WindMin, WindMax, WhereX(), WhereY(), TextAttr}; }

// The attribute loop runs after the pattern so that it decides every odd byte; the even bytes keep
// the pattern's letters, so a lost or moved character shows up.
void PaintScreen(Byte attr) {
  unsigned char* page = pc::TheMachine().TextPage();
  harness::FillPattern(page);
  for (int i = 0; i < 2000; ++i) page[2 * i + 1] = attr;
}

TEST(ShadowAttr, MapsTheForegroundAndDropsBackgroundAndBlink) {
  const Byte mapped[16] = {0, 1, 2, 3, 4, 5, 6, 8, 8, 1, 2, 3, 4, 5, 8, 7};
  // The counter is an int because a Byte would wrap from 255 to 0 and the loop would not end.
  // Indexing by the low four bits makes 0x0F, 0x1F and 0x9F all expect 7.
  for (int attr = 0; attr < 256; ++attr) {
    EXPECT_EQ(ShadowAttr(static_cast<Byte>(attr)), mapped[attr & 15]) << attr;
  }
  // Twice is once, except for white: 15 -> 7 -> 8.
  for (int fore = 0; fore < 16; ++fore) {
    Byte once = ShadowAttr(static_cast<Byte>(fore));
    Byte twice = ShadowAttr(once);
    EXPECT_EQ(twice, fore == 15 ? 8 : once) << fore;
  }
}

// The worked example: the about box's window over a screen of blinking white
// on blue.
TEST(OpenWindow, DrawsPanelFrameTitleAndShadowWhereTheyBelong) {
  ConsoleState inside;
  RunOnHost([&] {
    PaintScreen(0x9F);
    // The three numbers after the title are the background, the frame and title colour, and the
    // text colour.
    OpenWindow(8, 6, 71, 15, "Eleven char", 2, 0, 0, true, true);
    inside = Console();
  });
  // Interior: columns 11..68, rows 8..13, current, cleared, cursor home.
  EXPECT_EQ(inside, (ConsoleState{0x070A, 0x0C43, 1, 1, 0x20}));
  for (int row = 8; row <= 13; ++row) {
    EXPECT_EQ(RowText(row, 11, 68), std::string(58, ' ')) << row;
    EXPECT_EQ(AttrAt(11, row), 0x20);
    EXPECT_EQ(AttrAt(68, row), 0x20);
  }
  // Panel: green on green blanks around the frame.
  for (int row : {6, 15}) {
    EXPECT_EQ(RowText(row, 8, 71), std::string(64, ' '));
    EXPECT_EQ(AttrAt(8, row), 0x22);
    EXPECT_EQ(AttrAt(71, row), 0x22);
  }
  // The margin is two columns wide at the sides but one row high above and below, which puts the
  // frame at columns 10..69, rows 7..14.
  for (int col : {8, 9, 70, 71}) EXPECT_EQ(AttrAt(col, 10), 0x22) << col;
  // Double frame, black on green, title at columns 34..44 of row 7.
  EXPECT_EQ(CharAt(10, 7), 0xC9);
  EXPECT_EQ(CharAt(69, 7), 0xBB);
  EXPECT_EQ(CharAt(10, 14), 0xC8);
  EXPECT_EQ(CharAt(69, 14), 0xBC);
  EXPECT_EQ(CharAt(10, 10), 0xBA);
  EXPECT_EQ(CharAt(69, 10), 0xBA);
  // The 58 interior columns leave 47 beside the 11 characters, 23 on the left and 24 on the right,
  // so the title starts at 11 + 23 = 34.
  EXPECT_EQ(RowText(7, 34, 44), "Eleven char");
  EXPECT_EQ(CharAt(33, 7), 0xCD);
  EXPECT_EQ(CharAt(45, 7), 0xCD);
  EXPECT_EQ(AttrAt(34, 7), 0x20);
  EXPECT_EQ(AttrAt(10, 7), 0x20);
  // Shadow: the right strip darkened twice (white -> light grey -> dark grey),
  // the bottom strip once (white -> light grey), characters kept.
  for (int row = 7; row <= 16; ++row) {
    // The right strip lies one row lower than the panel and includes the corner at row 16, so the
    // bottom strip stops at column 71.
    EXPECT_EQ(AttrAt(72, row), 0x08) << row;
    EXPECT_EQ(AttrAt(73, row), 0x08) << row;
  }
  for (int col = 10; col <= 71; ++col) EXPECT_EQ(AttrAt(col, 16), 0x07) << col;
  // Outside the shadow: untouched.
  EXPECT_EQ(AttrAt(72, 6), 0x9F);
  EXPECT_EQ(AttrAt(9, 16), 0x9F);
  EXPECT_EQ(AttrAt(74, 10), 0x9F);
  EXPECT_EQ(AttrAt(10, 17), 0x9F);
  // Cell 15 * 80 + 71 = 1271, and 1271 % 26 = 23, so the letter is 'x'.
  EXPECT_EQ(CharAt(72, 16), 'a' + (15 * 80 + 71) % 26);  // the pattern's letter stays
}

TEST(OpenWindow, WithoutMarginOrShadowFramesTheWholeArea) {
  ConsoleState inside;
  harness::Bytes before, after;
  RunOnHost([&] {
    PaintScreen(0x17);
    before = harness::ScreenBytes();
    OpenWindow(20, 5, 30, 9, "", 1, 14, 15, false, false);
    inside = Console();
    CloseWindow();
    after = harness::ScreenBytes();
  });
  // With no margin the frame stands on the given corners, leaving columns 21..29 and rows 6..8
  // inside.
  EXPECT_EQ(inside, (ConsoleState{0x0514, 0x071C, 1, 1, 0x1F}));
  EXPECT_EQ(after, before);
}

TEST(OpenWindow, BackgroundEightAndUpSetsTheBlinkBit) {
  ConsoleState inside;
  Byte fill = 0, title = 0;
  RunOnHost([&] {
    OpenWindow(10, 5, 40, 10, " T ", 8, 0, 14, true, true);
    inside = Console();
    fill = AttrAt(10, 5);
    title = AttrAt(25, 6);
  });
  // Background 8 becomes 0x80 in the high four bits, and text colour 14 makes it 0x8E. The
  // margin's blanks carry the background in both halves, hence 0x88.
  EXPECT_EQ(inside.attr, 0x8E);
  EXPECT_EQ(fill, 0x88);
  EXPECT_EQ(title, 0x80);
  // Neither byte borrows, so the difference reads as 0x18 + 1 = 25 columns and 1 + 1 = 2 rows.
  EXPECT_EQ(inside.windMax - inside.windMin, 0x0118);  // 25 by 2: 6 narrower, 4 shorter than 31 by 6
}

TEST(CloseWindow, NestedWindowsGiveBackEveryEarlierScreenExactly) {
  harness::Bytes start, afterA, afterBClosed, end;
  ConsoleState before, insideA, afterB, afterA2;
  LongInt heapBefore = 0, heapAfter = 0;
  WindowRecord* topAfterB = nullptr;
  WindowRecord* a = nullptr;
  RunOnHost([&] {
    PaintScreen(0x9F);
    // Every third cell gets another attribute, so restoring one uniform colour would not pass.
    for (int i = 0; i < 2000; i += 3) pc::TheMachine().TextPage()[2 * i + 1] = 0x4E;
    Window(5, 5, 70, 20);
    GotoXY(3, 4);
    TextAttr = 0x5B;
    // Taken before the first window opens, so equality at the end means that both windows gave
    // back all their heap memory.
    heapBefore = MemAvail();
    start = harness::ScreenBytes();
    before = Console();
    OpenWindow(8, 6, 71, 15, " A ", 2, 0, 0, true, true);
    a = TopWindow;
    GotoXY(5, 3);
    Write("typed in A");
    afterA = harness::ScreenBytes();
    insideA = Console();
    // B covers columns 50..77 from row 12 down, and so hides part of A's panel, frame and shadow.
    OpenWindow(50, 12, 77, 22, " B overlaps A and its shadow ", 4, 14, 14, true, true);
    Write("typed in B");
    CloseWindow();
    topAfterB = TopWindow;
    afterBClosed = harness::ScreenBytes();
    afterB = Console();
    CloseWindow();
    end = harness::ScreenBytes();
    afterA2 = Console();
    heapAfter = MemAvail();
  });
  EXPECT_EQ(afterBClosed, afterA);
  EXPECT_EQ(afterB, insideA);
  EXPECT_EQ(topAfterB, a);
  EXPECT_EQ(end, start);
  EXPECT_EQ(afterA2, before);
  EXPECT_EQ(heapAfter, heapBefore);
}

TEST(CloseWindow, WithNoWindowOpenDoesNothing) {
  harness::Bytes before, after;
  ConsoleState b, a;
  RunOnHost([&] {
    TopWindow = nullptr;
    PaintScreen(0x1E);
    Window(3, 3, 30, 10);
    GotoXY(4, 5);
    TextAttr = 0x2C;
    before = harness::ScreenBytes();
    b = Console();
    CloseWindow();
    after = harness::ScreenBytes();
    a = Console();
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(a, b);
}

TEST(VideoBase, FollowsTheAdapterFoundAtStart) {
  FarPtr colour, mono;
  RunOnHost([&] { colour = VideoBase(); });
  pc::MachineConfig config;
  config.monochrome = true;
  RunOnHost([&] { mono = VideoBase(); }, {}, config);
  EXPECT_EQ(colour.Seg, ColorTextSeg);
  EXPECT_EQ(mono.Seg, MonoTextSeg);
  EXPECT_EQ(colour.Ofs, 0);
}

TEST(ShadowRect, DarkensInPlaceAndAnEmptyRangeDoesNothing) {
  harness::Bytes before, after;
  RunOnHost([&] {
    PaintScreen(0xFF);
    before = harness::ScreenBytes();
    // The right column, 4, is left of the left column, 5.
    ShadowRect(VideoBase(), 5, 5, 4, 5);  // empty
    after = harness::ScreenBytes();
    // Both corners are inclusive, so equal corners darken exactly one cell, the last on the
    // screen.
    ShadowRect(VideoBase(), 80, 25, 80, 25);
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(AttrAt(80, 25), 0x07);
  EXPECT_EQ(AttrAt(79, 25), 0xFF);
  // The last cell is number 1999, and its character is at byte 2 * 1999 = 3998.
  EXPECT_EQ(CharAt(80, 25), before[3998]);
}

}  // namespace
