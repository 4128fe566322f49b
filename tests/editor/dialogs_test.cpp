// The about box, help, status and the colour choosers.
#include <gtest/gtest.h>

#include <string>

#include "platform/crt.h"
#include "tests/editor/editor_harness.h"

using editor_harness::RunEditor;
using editor_harness::Started;
using harness::AttrAt;
using harness::CharAt;
using harness::RowText;
using harness::Script;

namespace {

TEST(Texts, AboutAndHelpLinesHaveTheirExactShape) {
  // 57 characters are the columns 11 to 67 that the About test reads back from the screen.
  for (std::string_view line : AboutLines) EXPECT_EQ(line.size(), 57u) << line;
  EXPECT_EQ(AboutLines[0], "  **********  Glyphomatics for MS-DOS \" QV \"  ********** ");
  EXPECT_EQ(AboutLines[2], "  ****************  B A S E  K E Y S  ****************** ");
  EXPECT_EQ(AboutLines[3], "  * F1 - Help   F2 - Save   F3 - Load   F4 - Clear all * ");
  EXPECT_EQ(AboutLines[4], "  *               F10 - Exit program                   * ");
  EXPECT_EQ(AboutLines[5], "  ****************************************************** ");
  for (std::string_view line : HelpLines) {
    // 54 characters fill columns 5 to 58 of the help window: 17 blanks, a 36 column frame and one
    // blank.
    EXPECT_EQ(line.size(), 54u) << line;
    EXPECT_EQ(line.substr(0, 17), std::string(17, ' '));
    EXPECT_EQ(line.substr(17, 1), "\xDB");
    EXPECT_EQ(line.substr(52, 2), "\xDB ");
  }
  EXPECT_EQ(HelpLines[0], "                 \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  Fucking Keys :  "
                          "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB ");
  EXPECT_EQ(HelpLines[1], HelpLines[12]);
  EXPECT_EQ(HelpLines[1], "                 \xDB" + std::string(34, ' ') + "\xDB ");
  EXPECT_EQ(HelpLines[7], "                 \xDB  F6  - Advanced symbols          \xDB ");
  EXPECT_EQ(HelpLines[11], "                 \xDB  F10 - Quit program              \xDB ");
  EXPECT_EQ(HelpLines[13], "                 " + std::string(36, '\xDB') + " ");
}

TEST(About, FillsItsInteriorExactlyWithoutScrolling) {
  Script s;
  std::string rows[6];
  std::string rightColumn;
  Byte attr = 0;
  // The script starts without Started(), because that would press Space and close the box before
  // it can be read.
  s.Wait(20).Call([&] {
    for (int i = 0; i < 6; ++i) rows[i] = RowText(8 + i, 11, 67);
    // Column 68 lies just right of the 57 characters. It must stay blank in all six rows, which
    // shows that no line ran over or wrapped.
    for (int i = 0; i < 6; ++i) rightColumn += static_cast<char>(CharAt(68, 8 + i));
    attr = AttrAt(11, 8);
  });
  s.Wait(20).Keys("Space").Buttons(0);
  RunEditor(s);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[i], AboutLines[i]) << i;
  EXPECT_EQ(rightColumn, std::string(6, ' '));
  EXPECT_EQ(attr, 0x20);
}

TEST(Help, ShowsTheKeyListAndTheClosingKeyDoesNothing) {
  Script s = Started();
  s.Text("ab");
  harness::Bytes before;
  // The calls run only inside RunEditor, so the variables they capture by reference must outlive
  // it and hold nothing useful before it.
  s.Wait(20).Call([&] { before = harness::ScreenBytes(); });
  s.Keys("F1");
  std::string rows[14];
  std::string title;
  s.Wait(50).Call([&] {
    title = RowText(3, 2, 77);
    for (int i = 0; i < 14; ++i) rows[i] = RowText(4 + i, 5, 58);
  });
  // This x closes the help and is swallowed. The c typed later therefore lands in column 3, right
  // after "ab", and the cursor ends in column 4.
  s.Text("x");
  harness::Bytes after;
  s.Wait(50).Call([&] { after = harness::ScreenBytes(); });
  s.Text("c");
  RunEditor(s);
  EXPECT_NE(title.find(" GYF HELP "), std::string::npos);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(rows[i], HelpLines[i]) << i;
  EXPECT_EQ(after, before);
  EXPECT_EQ(Picture(3, 1).Ch, 'c');
  EXPECT_EQ(harness::CursorCol(), 4);
}

TEST(Status, ShowsTheColoursAsANumberInAWindowOfTheirOwnColour) {
  struct Case {
    const char* keys;
    int attr;
    int back;
  };
  // The attribute is background * 16 + foreground, starting at 31 = 1 * 16 + 15. F8 4 gives 4 * 16
  // + 15 = 79, and F7 0 with F8 7 gives 7 * 16 + 0 = 112. The last number is the window's own
  // colour, which differs from the background being shown.
  const Case cases[] = {
      {"", 31, 4}, {"F8 0", 15, 2}, {"F8 4", 79, 1}, {"F7 0 F8 7", 112, 6}, {"F8 3", 63, 8},
  };
  for (const Case& c : cases) {
    Script s = Started();
    s.Keys(c.keys);
    s.Keys("F5");
    std::string text;
    int fill = -1, textAttr = -1;
    s.Wait(50).Call([&] {
      text = RowText(4, 5, 7);
      fill = AttrAt(2, 2);
      textAttr = AttrAt(5, 4);
    });
    s.Keys("Q");
    s.Wait(50).Text("z");
    RunEditor(s);
    std::string number = std::to_string(c.attr);
    // The number has one to three digits, so only its own length is compared and the rest of the
    // field is left open.
    EXPECT_EQ(text.substr(0, number.size()), number) << c.keys;
    // back * 17 puts the same colour in both halves of the attribute: window colour 4 gives 68, or
    // 0x44. The text keeps that background with foreground 14, so 4 * 16 + 14 = 78.
    EXPECT_EQ(fill, (c.back * 17) & 0xFF) << c.keys;
    EXPECT_EQ(textAttr, (c.back * 16 + 14) & 0xFF) << c.keys;
    EXPECT_EQ(TextAttr, c.attr) << c.keys;
    EXPECT_EQ(Picture(1, 1).Ch, 'z') << c.keys;  // the closing Q was dropped
  }
}

TEST(ColourChoosers, OneKeySetsTheForegroundOrTheBackground) {
  struct Case {
    const char* keys;
    int attr;
  };
  // One hex digit is taken in either case. F7 E keeps background 1 and gives 16 + 14 = 30. A
  // background keeps only three bits, so F8 9 acts as 1 and gives 31, and F8 F acts as 7 and gives
  // 127. Keys that are no hex digit close the chooser and leave 31.
  const Case cases[] = {
      {"F7 E", 30},       {"F7 Shift+E", 30}, {"F7 9", 25},  {"F7 0", 16},  {"F8 4", 79},
      {"F8 Shift+C", 79}, {"F8 9", 31},       {"F8 F", 127}, {"F7 0 F8 0", 0},
      {"F7 Esc", 31},     {"F7 Enter", 31},   {"F7 G", 31},  {"F7 F1", 31}, {"F8 Up", 31},
  };
  for (const Case& c : cases) {
    Script s = Started();
    s.Keys(c.keys);
    s.Wait(50).Text("x");
    RunEditor(s);
    EXPECT_EQ(TextAttr, c.attr) << c.keys;
    EXPECT_EQ(Picture(1, 1).Ch, 'x') << c.keys;  // no window left open, no help
    EXPECT_EQ(Picture(1, 1).Attr, c.attr) << c.keys;
    EXPECT_EQ(AttrAt(1, 1), c.attr) << c.keys;
  }
}

// Each chooser is opened over "abc", sampled while open and left with Esc. The screen bytes must
// then equal those taken before, with the cursor back in column 4, so both windows have restored
// what they covered.
TEST(ColourChoosers, ShowAPromptAndASampleBoxAndCloseBoth) {
  struct Case {
    const char* key;
    std::string title;
    int boxLeft;
    int boxBack;
  };
  const Case cases[] = {{"F7", " Change text color : ", 36, 5}, {"F8", " Change background color : ", 35, 6}};
  for (const Case& c : cases) {
    Script s = Started();
    s.Text("abc");
    harness::Bytes before, after;
    s.Wait(20).Call([&] { before = harness::ScreenBytes(); });
    s.Keys(c.key);
    std::string row;
    int boxFill = -1, boxFrame = -1, boxFrameAttr = -1;
    s.Wait(50).Call([&] {
      row = RowText(10);
      boxFill = AttrAt(c.boxLeft, 2);
      // The box's edge cell has one colour in both halves, while the frame inside it is black on
      // that colour. Code 0xC9 is the double line top left corner.
      boxFrame = CharAt(c.boxLeft + 2, 3);
      boxFrameAttr = AttrAt(c.boxLeft + 2, 3);
    });
    s.Keys("Esc");
    s.Wait(50).Call([&] { after = harness::ScreenBytes(); });
    RunEditor(s);
    EXPECT_NE(row.find(c.title), std::string::npos) << c.key << row;
    EXPECT_EQ(boxFill, c.boxBack * 17) << c.key;
    EXPECT_EQ(boxFrame, 0xC9) << c.key;
    EXPECT_EQ(boxFrameAttr, c.boxBack * 16) << c.key;
    EXPECT_EQ(after, before) << c.key;
    EXPECT_EQ(harness::CursorCol(), 4) << c.key;
  }
}

}  // namespace
