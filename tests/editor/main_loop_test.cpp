// The editor's start-up and main loop: the key table, typing, cursor moves,
// mouse painting and brush cycling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crt.h"
#include "platform/machine.h"
#include "tests/editor/editor_harness.h"

using editor_harness::MoveMouse;
using editor_harness::RunEditor;
using editor_harness::SetButtons;
using editor_harness::Started;
using editor_harness::Times;
using harness::AttrAt;
using harness::CharAt;
using harness::CursorCol;
using harness::CursorRow;
using harness::RowText;
using harness::Script;

namespace {

// Coordinates count from 1, column first. Attribute 16 is background 1 and foreground 0, black on
// blue, while typed and painted cells get 31. A space typed by the user therefore already makes
// this false, though the cell still looks blank.
bool PictureIsStartUp() {
  for (int x = 1; x <= 80; ++x) {
    for (int y = 1; y <= 25; ++y) {
      if (Picture(x, y).Ch != 32 || Picture(x, y).Attr != 16) return false;
    }
  }
  return true;
}

// The callbacks run while RunEditor plays the script, so the locals they capture hold nothing
// useful before that call returns.
TEST(StartUp, BlueScreenWhiteOnBlueCursorHomeAndTheAboutBoxFirst) {
  std::string aboutTop, aboutLine1;
  bool mouseShownDuringAbout = true;
  Script s;
  s.Wait(20).Call([&] {
    aboutTop = RowText(7, 10, 69);
    aboutLine1 = RowText(8, 11, 67);
    mouseShownDuringAbout = pc::TheMachine().mouse().CursorShown();
  });
  s.Wait(20).Keys("Space").Buttons(0).Wait(100);
  auto run = RunEditor(s);
  EXPECT_EQ(run.result.why, pc::StopRun::Why::InputSpent);
  // The space after \xF9 also ends the hex escape; without it the A of ABOUT would be read as
  // another hex digit.
  EXPECT_NE(aboutTop.find(" \xF9 ABOUT \xF9 "), std::string::npos);
  EXPECT_EQ(aboutLine1, "  **********  Glyphomatics for MS-DOS \" QV \"  ********** ");
  EXPECT_FALSE(mouseShownDuringAbout);
  // 31 is 1 * 16 + 15, white on blue, the colours for new text. The cells themselves still have
  // 16.
  EXPECT_EQ(TextAttr, 31);
  EXPECT_EQ(CursorCol(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(BrushChar, 178);
  EXPECT_FALSE(ExtKeyPending);
  EXPECT_TRUE(pc::TheMachine().mouse().CursorShown());
  EXPECT_TRUE(PictureIsStartUp());
  // The page holds 80 * 25 = 2000 cells of two bytes each, character first and attribute second.
  // ASSERT stops at the first wrong cell instead of reporting up to 2000.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(harness::Page()[2 * i], ' ') << i;
    ASSERT_EQ(harness::Page()[2 * i + 1], 16) << i;
  }
}

TEST(StartUp, KeysPressedDuringTheAboutBoxNeverReachTheEditor) {
  Script s;
  // Pace 0 puts the three keys close together while the box is still up, which is why this script
  // does not begin with Started(). A key that got through would leave a letter and move the cursor
  // to column 2.
  s.Wait(50).Pace(0).Text("abc").Pace(20).Wait(100);
  RunEditor(s);
  EXPECT_TRUE(PictureIsStartUp());
  EXPECT_EQ(CursorCol(), 1);
}

TEST(Typing, PlainKeysOfEveryRowAreTypedInTheCurrentColours) {
  // These characters share their codes with the second byte of extended keys: H, P, K and M (72,
  // 80, 75, 77) are the arrows, ';' to 'D' (59 to 68) are F1 to F10, S is Del and the space is
  // Alt+D. Without a zero before them they must be typed as text.
  const std::string typed = "HPKM ;<=>?@ABCSD\x21\xFEx";
  Script s = Started();
  s.Text(typed);
  RunEditor(s);
  for (std::size_t i = 0; i < typed.size(); ++i) {
    // Index 0 lands in column 1, so after 19 characters the cursor stands in column 20.
    int x = static_cast<int>(i) + 1;
    EXPECT_EQ(Picture(x, 1).Ch, static_cast<Byte>(typed[i])) << i;
    EXPECT_EQ(Picture(x, 1).Attr, 31) << i;
    EXPECT_EQ(CharAt(x, 1), static_cast<Byte>(typed[i])) << i;
    EXPECT_EQ(AttrAt(x, 1), 31) << i;
  }
  EXPECT_EQ(CursorCol(), static_cast<int>(typed.size()) + 1);
  EXPECT_FALSE(ExtKeyPending);
}

TEST(Typing, ControlCodesDeleteAnd255ChangeNothing) {
  Script s = Started();
  s.Text("\x01\x08\x09\x0D\x1B\x1F\x7F\xFF");
  s.Keys("Enter Tab Backspace Esc Ctrl+Backspace");
  RunEditor(s);
  // This also rules out a control code typed as a blank, since that would change the attribute
  // from 16 to 31.
  EXPECT_TRUE(PictureIsStartUp());
  EXPECT_EQ(CursorCol(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_FALSE(ExtKeyPending);
}

TEST(Typing, SpaceErasesTheCellInTheCurrentColours) {
  Script s = Started();
  s.Text("ab");
  // After "ab" the cursor is in column 3, so two steps left put the space over the 'a' and leave
  // the cursor in column 2.
  s.Keys("Left Left");
  s.Text(" ");
  RunEditor(s);
  EXPECT_EQ(Picture(1, 1).Ch, ' ');
  EXPECT_EQ(Picture(1, 1).Attr, 31);
  EXPECT_EQ(AttrAt(1, 1), 31);
  EXPECT_EQ(Picture(2, 1).Ch, 'b');
  EXPECT_EQ(CursorCol(), 2);
}

TEST(Typing, AtTheEndOfRow24TheCursorGoesToTheStartOfRow25) {
  Script s = Started();
  // From row 1, 23 steps down reach row 24, and 79 steps right reach column 80.
  s.Keys(Times(23, "Down") + Times(79, "Right"));
  s.Text("x");
  RunEditor(s);
  EXPECT_EQ(Picture(80, 24).Ch, 'x');
  EXPECT_EQ(CharAt(80, 24), 'x');
  EXPECT_EQ(CursorCol(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

TEST(Typing, TheBottomRightCellIsWrittenWithoutScrollingAndDropsTypedAheadKeys) {
  Script s = Started();
  // This word is the witness for scrolling: if the screen moved up a line, it would be gone from
  // row 1.
  s.Text("top");
  // The cursor starts in column 4 here, so 80 steps right are more than needed and the edge holds
  // it at column 80.
  s.Keys(Times(24, "Down") + Times(80, "Right"));
  // With pace 0, 'y' and 'z' are already waiting while 'x' is written in the last cell, so they
  // are the keys that must be dropped.
  s.Pace(0).Text("xyz").Pace(20).Wait(100);
  std::string firstRow;
  int col = 0, row = 0;
  // The probe runs before 'q' is typed, so it sees the state that 'x' alone left behind.
  s.Call([&] {
    firstRow = RowText(1, 1, 3);
    col = WhereX();
    row = WhereY();
  });
  s.Text("q");
  RunEditor(s);
  EXPECT_EQ(firstRow, "top");
  EXPECT_EQ(col, 80);
  EXPECT_EQ(row, 25);
  EXPECT_EQ(Picture(80, 25).Ch, 'q');  // typed over the same cell
  EXPECT_EQ(CharAt(80, 25), 'q');
  EXPECT_EQ(AttrAt(80, 25), 31);
  EXPECT_EQ(Picture(79, 25).Ch, ' ');  // 'y' and 'z' were dropped
  EXPECT_EQ(RowText(1, 1, 3), "top");
  EXPECT_EQ(CursorCol(), 80);
  EXPECT_EQ(CursorRow(), 25);
}

// Cursor keys, and the keys without an action: after each, a plain 'D' must be
// typed at the cursor, which shows that the pending-key flag was cleared.
TEST(KeyTable, ExtendedKeysMoveOrDoNothingAndClearThePendingFlag) {
  // The cursor starts at column 1, row 1. "Right Right Down" leads to column 3, row 2, where the
  // 'D' is typed and moves the cursor on to column 4.
  struct Case {
    const char* keys;
    int col, row;  // where the 'D' lands
  };
  const Case cases[] = {
      {"Right Right Down", 3, 2},
      {"Right Left", 1, 1},
      {"Down Down Up", 1, 2},
      {"Alt+D", 2, 1},
      {"Left", 1, 1},
      {"Up", 1, 1},
      {"Del", 1, 1},
      {"Ctrl+Backspace", 1, 1},
      // Keys without a row of their own.
      {"Home", 1, 1},
      {"End", 1, 1},
      {"PgUp", 1, 1},
      {"PgDn", 1, 1},
      {"Ins", 1, 1},
      {"Shift+F1", 1, 1},
      {"Ctrl+F2", 1, 1},
      {"Alt+X", 1, 1},
      {"F11", 1, 1},
  };
  for (const Case& c : cases) {
    Script s = Started();
    s.Keys(c.keys);
    // 'D' is 68, the code F10 has after its zero. If the flag were still set, this letter would
    // end the editor, and the run would stop with Halt instead of InputSpent.
    s.Text("D");
    auto run = RunEditor(s);
    EXPECT_EQ(run.result.why, pc::StopRun::Why::InputSpent) << c.keys;
    EXPECT_EQ(Picture(c.col, c.row).Ch, 'D') << c.keys;
    EXPECT_EQ(CursorCol(), c.col + 1) << c.keys;
    EXPECT_EQ(CursorRow(), c.row) << c.keys;
    EXPECT_FALSE(ExtKeyPending) << c.keys;
  }
}

TEST(KeyTable, CursorStopsAtTheScreenEdges) {
  struct Case {
    std::string keys;
    int col, row;
  };
  // Each row presses more keys than the screen has room for. In the third, three steps right and
  // five left leave two presses against the left edge; the last pushes on in both directions from
  // the corner.
  const Case cases[] = {
      {Times(30, "Down"), 1, 25},
      {Times(90, "Right"), 80, 1},
      {Times(3, "Right") + Times(5, "Left"), 1, 1},
      {Times(30, "Down") + Times(90, "Right") + "Down Right", 80, 25},
  };
  for (const Case& c : cases) {
    Script s = Started();
    s.Keys(c.keys);
    RunEditor(s);
    EXPECT_EQ(CursorCol(), c.col) << c.keys;
    EXPECT_EQ(CursorRow(), c.row) << c.keys;
  }
}

TEST(KeyTable, KeysWithoutARowNoLongerArmAPlainLetter) {
  // Home then 'A' must type an 'A', not open the text colour chooser.
  Script s = Started();
  s.Keys("Home");
  // 'A' is 65, the code F7 has after its zero, so a flag left set by Home would open the chooser.
  // The 'x' after it shows that typing goes on normally.
  s.Text("Ax");
  RunEditor(s);
  EXPECT_EQ(Picture(1, 1).Ch, 'A');
  EXPECT_EQ(Picture(2, 1).Ch, 'x');
  EXPECT_EQ(TextAttr, 31);
}

TEST(KeyTable, F10EndsTheEditorAndLeavesThePictureOnTheScreen) {
  Script s = Started();
  s.Text("bye");
  s.Keys("F10");
  // These keys come after the end. The blank in column 4 of the row checked below shows that none
  // of them was typed.
  s.Text("more");
  auto run = RunEditor(s);
  EXPECT_EQ(run.result.why, pc::StopRun::Why::Halt);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_TRUE(run.result.report.empty());
  EXPECT_EQ(RowText(1, 1, 4), "bye ");
  EXPECT_TRUE(pc::TheMachine().mouse().CursorShown());
}

TEST(KeyTable, APlainDIsTypedAndDoesNotEndTheEditor) {
  Script s = Started();
  // As a plain key, 68 has no zero before it and so is not F10. InputSpent shows that the editor
  // was still running when the script ended.
  s.Text("D");
  auto run = RunEditor(s);
  EXPECT_EQ(run.result.why, pc::StopRun::Why::InputSpent);
  EXPECT_EQ(Picture(1, 1).Ch, 'D');
}

TEST(KeyTable, FunctionKeysRunTheirCommandAndClearThePendingFlag) {
  struct Case {
    const char* key;
    int probeRow;
    std::string shows;  // text in that row while the command waits
    const char* answer; // keys that close it
  };
  const Case cases[] = {
      {"F1", 3, " GYF HELP ", "Space"},
      {"F2", 10, " Save : enter name of file ", "Enter Space"},
      {"F3", 10, " Open ", "Enter Space"},
      {"F5", 3, " \xF9 STATUS \xF9 ", "Space"},
      {"F7", 10, " Change text color : ", "Esc"},
      {"F8", 10, " Change background color : ", "Esc"},
      {"F9", 10, "\xF9 Save as text \xF9 ", "Enter Space"},
  };
  for (const Case& c : cases) {
    // The save and open commands deal with files, so each case has its own directory, which lives
    // until the checks of that case are done.
    harness::ScratchDir dir;
    Script s = Started();
    s.Keys(c.key);
    std::string row;
    // The row must be read before the answer is sent, because the answer closes the command and
    // its box.
    s.Wait(50).Call([&] { row = RowText(c.probeRow); });
    s.Keys(c.answer);
    s.Wait(1000).Text("D");  // after the error tone, whose keys are dropped
    RunEditor(s);
    EXPECT_NE(row.find(c.shows), std::string::npos) << c.key << ": " << row;
    // The 'D' in the first cell shows that the command gave the cursor back at its old place as
    // well as clearing the flag.
    EXPECT_EQ(Picture(1, 1).Ch, 'D') << c.key;
    EXPECT_FALSE(ExtKeyPending) << c.key;
    EXPECT_EQ(TextAttr, 31) << c.key;
  }
}

TEST(KeyTable, F4ClearsAtOnceAndF6DoesNothing) {
  Script s = Started();
  s.Text("abc");
  s.Keys("F6");
  harness::Bytes afterF6;
  s.Wait(50).Call([&] { afterF6 = harness::ScreenBytes(); });
  s.Keys("F4");
  RunEditor(s);
  // Characters sit at even offsets, so byte 0 is the first cell and byte 4 the third.
  EXPECT_EQ(afterF6[0], 'a');
  EXPECT_EQ(afterF6[4], 'c');
  // Clearing writes zeros to both bytes of a cell, not the blanks with attribute 16 of the
  // start-up screen, so PictureIsStartUp would fail here. The cursor also stays in column 4
  // instead of going home.
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(harness::Page()[i], 0) << i;
  EXPECT_EQ(Picture(1, 1).Ch, 0);
  EXPECT_EQ(Picture(80, 25).Attr, 0);
  EXPECT_EQ(CursorCol(), 4);
  EXPECT_EQ(TextAttr, 31);
  EXPECT_FALSE(ExtKeyPending);
}

TEST(Painting, LeftButtonPaintsTheCellsUnderTheMouseAndLeavesTheCursor) {
  Script s = Started();
  s.Text("ab");
  MoveMouse(s, 10, 5);
  SetButtons(s, 1);
  // The button is still down, so each cell the mouse arrives at is painted without another press.
  MoveMouse(s, 11, 5);
  MoveMouse(s, 12, 6);
  SetButtons(s, 0);
  MoveMouse(s, 13, 6);
  RunEditor(s);
  for (auto [x, y] : {std::pair{10, 5}, {11, 5}, {12, 6}}) {
    EXPECT_EQ(Picture(x, y).Ch, 178) << x;
    EXPECT_EQ(Picture(x, y).Attr, 31) << x;
    EXPECT_EQ(CharAt(x, y), 178) << x;
    EXPECT_EQ(AttrAt(x, y), 31) << x;
  }
  EXPECT_EQ(Picture(13, 6).Ch, ' ');
  // The mouse went from (11, 5) straight to (12, 6). Cells beside that path are not filled in.
  EXPECT_EQ(Picture(11, 6).Ch, ' ');
  EXPECT_EQ(CursorCol(), 3);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_TRUE(pc::TheMachine().mouse().CursorShown());
}

TEST(Painting, AHeldButtonWaitsUntilTheMouseLeavesTheCell) {
  // While the button is held on one cell nothing is repainted: a colour
  // change meanwhile shows only when the mouse reaches the next cell.
  Script s = Started();
  MoveMouse(s, 10, 5);
  SetButtons(s, 1);
  s.Wait(200);
  // The button is released after this move, so the cell is painted by the same press. If the wait
  // on the first cell did not end, (11, 5) would stay blank.
  MoveMouse(s, 11, 5);
  SetButtons(s, 0);
  auto run = RunEditor(s);
  EXPECT_EQ(Picture(10, 5).Ch, 178);
  EXPECT_EQ(Picture(11, 5).Ch, 178);
  EXPECT_EQ(Picture(12, 5).Ch, ' ');
  EXPECT_EQ(run.result.why, pc::StopRun::Why::InputSpent);
}

TEST(Painting, TheBottomRightCellIsPaintedWithoutScrolling) {
  Script s = Started();
  // A scroll caused by writing the last cell would carry this word off row 1. It also puts the
  // cursor in column 4, where painting must leave it.
  s.Text("top");
  MoveMouse(s, 80, 25);
  SetButtons(s, 1);
  SetButtons(s, 0);
  MoveMouse(s, 40, 12);
  RunEditor(s);
  EXPECT_EQ(Picture(80, 25).Ch, 178);
  EXPECT_EQ(Picture(80, 25).Attr, 31);
  EXPECT_EQ(CharAt(80, 25), 178);
  EXPECT_EQ(AttrAt(80, 25), 31);
  EXPECT_EQ(RowText(1, 1, 3), "top");
  EXPECT_EQ(CursorCol(), 4);
}

TEST(Brush, RightClicksCycleTheShadeWithAClickEach) {
  Script s = Started();
  std::vector<int> brushes;
  for (int i = 0; i < 4; ++i) {
    SetButtons(s, 2);
    SetButtons(s, 0);
    s.Wait(300).Call([&] { brushes.push_back(BrushChar); });
  }
  auto run = RunEditor(s);
  // The start-up brush is 178, so the first click gives 219 and the second wraps round to 176. The
  // fourth is back at 178.
  EXPECT_EQ(brushes, (std::vector<int>{219, 176, 177, 178}));
  int clicks = 0;
  // A click is counted by its change to 100 Hz; the change back to silence is in the log too and
  // must not count.
  for (const auto& change : run.speaker) clicks += change.hz == 100 ? 1 : 0;
  EXPECT_EQ(clicks, 4);
  EXPECT_EQ(run.speaker.back().hz, 0u);
}

TEST(Brush, AHeldRightButtonIsOneStepAndTheNewShadePaints) {
  Script s = Started();
  SetButtons(s, 2);
  // If a held button kept stepping, the brush would have moved past 219 to 176 or further by the
  // release.
  s.Wait(500);
  SetButtons(s, 0);
  MoveMouse(s, 5, 5);
  SetButtons(s, 1);
  SetButtons(s, 0);
  RunEditor(s);
  EXPECT_EQ(BrushChar, 219);
  EXPECT_EQ(Picture(5, 5).Ch, 219);
}

TEST(Mouse, TheMiddleButtonDoesNothing) {
  Script s = Started();
  MoveMouse(s, 7, 7);
  // The buttons are bits: 1 left, 2 right, 4 middle.
  SetButtons(s, 4);
  SetButtons(s, 0);
  harness::Bytes before;
  auto run = RunEditor(s);
  EXPECT_TRUE(PictureIsStartUp());
  EXPECT_EQ(BrushChar, 178);
  // A brush step makes a click, so an empty log shows that none was taken.
  EXPECT_TRUE(run.speaker.empty());
}

}  // namespace
