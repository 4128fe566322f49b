// Console line input: echo, the editing keys, the 126-character line, the
// cut to the caller's length, and recalling the previous line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/program.h"
#include "tests/support/screen_cells.h"

namespace {

using pc::HostKey;
using pc::TheMachine;
using pc::headless::HeadlessHost;
using pc::headless::Script;

// The defaulted comparison lets a test check character and attribute together in one EXPECT_EQ, so
// a right glyph in a wrong colour still fails.
struct Cell {
  Byte ch, attr;
  bool operator==(const Cell&) const = default;
};

// Column and row are 1-based screen positions, not window positions. The read goes to the
// machine's memory and not to the host, which is why tests can call it after RunConsole has
// returned.
Cell ScreenCell(int col, int row) {
  const Byte* page = TheMachine().At(ColorTextSeg, 0);
  return {test_support::CellChar(page, col, row), test_support::CellAttr(page, col, row)};
}

std::string ScreenRow(int row, int fromCol, int toCol) {
  return test_support::RowText(TheMachine().At(ColorTextSeg, 0), row, fromCol, toCol);
}

// Runs `body` with `script` and returns how the run ended.
pc::StopRun::Why RunConsole(Script script, const std::function<void()>& body) {
  // The host lives only for this call, so anything a test needs from the console itself, such as
  // the cursor, must be captured inside the body; the text page can still be read later through
  // TheMachine().
  HeadlessHost host(std::move(script));
  return pc::RunBody(host, body).why;
}

// Each case types a script into one ReadLn and checks two results that could drift apart: the
// string returned and the characters left on the screen. The echo column is padded to ten
// characters, so an erased character that stayed visible would fail the case.
TEST(ConsoleLineInput, EditingKeys) {
  struct Case {
    const char* name;
    Script script;
    std::string line;  // what ReadLn returns
    std::string echo;  // row 1, columns 1..10 afterwards
  } cases[] = {
      {"plain text", Script().Text("abc\r"), "abc", "abc       "},
      {"Backspace", Script().Text("abc").Keys("Backspace").Text("d\r"), "abd", "abd       "},
      {"Ctrl+S", Script().Text("abc").Keys("Ctrl+S Enter"), "ab", "ab        "},
      {"Backspace on an empty line", Script().Keys("Backspace").Text("x\r"), "x", "x         "},
      {"Esc", Script().Text("abcd").Keys("Esc").Text("xy\r"), "xy", "xy        "},
      {"Ctrl+A", Script().Text("abcd").Keys("Ctrl+A Enter"), "", "          "},
      {"control characters", Script().Text("a").Keys("Tab Ctrl+B Ctrl+Enter Ctrl+Z").Text("b\r"),
       "ab", "ab        "},
      {"extended keys whole", Script().Text("a").Keys("F1 Left Home Alt+X Shift+F3").Text("b\r"),
       "ab", "ab        "},
      {"the enhanced keyboard's keys, read as the basic read gives them",
       Script().Text("a").Keys("Alt+Semicolon Ctrl+Up F11 Home KPDivide KPEnter"), "a/", "a/        "},
      {"32 and above", Script().Text(" ~\x7F\x80\xFF\r"), " ~\x7F\x80\xFF", " ~\x7F\x80\xFF     "},
      {"empty line", Script().Keys("Enter"), "", "          "},
  };
  // The loop variable is a non-const reference because each script is moved into its run; a case
  // can therefore be played only once.
  for (Case& c : cases) {
    // The starting value tells a line that was read as empty from a string ReadLn never assigned,
    // which matters for the Ctrl+A and empty line cases.
    std::string line = "unset";
    int x = 0, y = 0;
    RunConsole(std::move(c.script), [&] {
      ReadLn(line);
      x = WhereX(), y = WhereY();
    });
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_EQ(ScreenRow(1, 1, 10), c.echo) << c.name;
    // Enter: carriage return and line feed.
    EXPECT_EQ(x, 1) << c.name;
    EXPECT_EQ(y, 2) << c.name;
  }
}

// With the cursor at column 10, a, b and c land in columns 10, 11 and 12. Backspace then has to
// write a blank in column 12 with the current attribute 0x1E, not just step back.
TEST(ConsoleLineInput, EchoUsesTextAttrAndErasingBlanksInIt) {
  RunConsole(Script().Text("abc").Keys("Backspace").Text("\r"), [] {
    GotoXY(10, 5);
    TextAttr = 0x1E;
    std::string line;
    ReadLn(line);
  });
  EXPECT_EQ(ScreenCell(10, 5), (Cell{'a', 0x1E}));
  EXPECT_EQ(ScreenCell(11, 5), (Cell{'b', 0x1E}));
  EXPECT_EQ(ScreenCell(12, 5), (Cell{' ', 0x1E}));
}

// The limit applies to the returned string and not to the typing: with 8, ten typed letters give
// "abcdefgh" while all ten show on the screen. A limit of 0 still reads up to Enter and returns an
// empty string.
TEST(ConsoleLineInput, LineIsCutToTheCallersLength) {
  struct Case {
    std::size_t maxChars;
    std::string typed, line;
  } cases[] = {
      {8, "abcdefghij", "abcdefgh"}, {8, "abc", "abc"}, {12, "name.gyf", "name.gyf"},
      {0, "abc", ""},                {255, "abc", "abc"},
  };
  for (const Case& c : cases) {
    std::string line;
    RunConsole(Script().Text(c.typed + "\r"), [&] { ReadLn(line, c.maxChars); });
    EXPECT_EQ(line, c.line) << c.maxChars << " " << c.typed;
    // The whole line is echoed all the same.
    EXPECT_EQ(ScreenRow(1, 1, static_cast<int>(c.typed.size())), c.typed);
  }
}

// Of the 140 typed characters the last 14 are refused. Backspace therefore removes the 126th,
// typed[125], and frees one place, which the "!" takes; had the refused keys been counted, the
// Backspace would have removed one of them instead.
TEST(ConsoleLineInput, LineHoldsAtMost126Characters) {
  std::string typed;
  for (int i = 0; i < 140; ++i) typed += static_cast<char>('A' + i % 26);
  std::string line;
  int x = 0, y = 0;
  std::string second;
  RunConsole(Script().Text(typed).Keys("Backspace").Text("!\r"), [&] {
    ReadLn(line);
    x = WhereX(), y = WhereY();
  });
  ASSERT_EQ(line.size(), 126u);
  EXPECT_EQ(line, typed.substr(0, 125) + "!");
  // 126 echoed characters: one full row and 46 on the next; Enter then moves
  // to the third row.
  EXPECT_EQ(ScreenRow(2, 1, 47), typed.substr(80, 45) + "! ");
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 3);
}

// Ctrl+D recalls one character and Ctrl+F the rest, both from the position equal to the current
// line length. After "HE" Ctrl+F adds "llo", giving "HEllo"; after "hello!", six characters
// against five, neither key adds anything. Erasing moves the position back too: "hello" less two
// is "hel", and Ctrl+D brings back the second l.
TEST(ConsoleLineInput, RecallBringsBackThePreviousLine) {
  struct Case {
    const char* name;
    std::function<void(Script&)> second;  // typed for the second ReadLn, after "hello"
    std::string line;
  } cases[] = {
      {"Ctrl+D once", [](Script& s) { s.Keys("Ctrl+D Enter"); }, "h"},
      {"Ctrl+D twice", [](Script& s) { s.Keys("Ctrl+D Ctrl+D Enter"); }, "he"},
      {"Ctrl+F", [](Script& s) { s.Keys("Ctrl+F Enter"); }, "hello"},
      {"Ctrl+F after typing", [](Script& s) { s.Text("HE").Keys("Ctrl+F Enter"); }, "HEllo"},
      {"Ctrl+D past the end", [](Script& s) { s.Text("hello!").Keys("Ctrl+D Ctrl+F Enter"); }, "hello!"},
      {"Ctrl+D after erasing", [](Script& s) { s.Keys("Ctrl+F Backspace Backspace Ctrl+D Enter"); }, "hell"},
  };
  for (const Case& c : cases) {
    Script script;
    script.Text("hello\r");
    // The case appends its keys to the script that already holds "hello" and Enter, so both lines
    // are read in one run; the remembered line does not survive into another run.
    c.second(script);
    std::string first, line;
    RunConsole(std::move(script), [&] {
      ReadLn(first);
      ReadLn(line);
    });
    EXPECT_EQ(first, "hello") << c.name;
    EXPECT_EQ(line, c.line) << c.name;
    // Recalled characters are echoed like typed ones.
    EXPECT_EQ(ScreenRow(2, 1, static_cast<int>(c.line.size())), c.line) << c.name;
  }
}

// The first call returns only 8 characters, yet Ctrl+F in the second brings back all 12, so the
// recall buffer must be filled before the caller's limit is applied.
TEST(ConsoleLineInput, PreviousLineIsTheWholeLineBeforeTheCut) {
  std::string first, second;
  RunConsole(Script().Text("longname.gyf\r").Keys("Ctrl+F Enter"), [&] {
    ReadLn(first, 8);
    ReadLn(second);
  });
  EXPECT_EQ(first, "longname");
  EXPECT_EQ(second, "longname.gyf");
}

// The first run exists only to leave a line behind. If the next run did not start with an empty
// recall buffer, Ctrl+F would return "hello" here.
TEST(ConsoleLineInput, NothingToRecallAtTheStartOfARun) {
  RunConsole(Script().Text("hello\r"), [] {
    std::string line;
    ReadLn(line);
  });
  std::string line = "unset";
  RunConsole(Script().Keys("Ctrl+F Ctrl+D Enter"), [&] { ReadLn(line); });
  EXPECT_EQ(line, "");
}

TEST(ConsoleLineInput, EnterScrollsAOneRowWindow) {
  // The name prompts read in a one-row window: the line end scrolls it, so
  // the typed text is gone when the line is taken.
  std::string line;
  RunConsole(Script().Text("name\r"), [&] {
    Window(20, 10, 50, 10);
    TextAttr = 0x30;
    ReadLn(line);
  });
  EXPECT_EQ(line, "name");
  // Columns 20 to 50 inclusive are 31 cells, all blank after the scroll; the attribute check below
  // shows that the new row took the colour set before the read.
  EXPECT_EQ(ScreenRow(10, 20, 50), std::string(31, ' '));
  EXPECT_EQ(ScreenCell(20, 10).attr, 0x30);
}

// The window is five columns wide, so "abcde" fills its first row and "fg" continues on the next.
// Column 16 is the first one to the right of the window and must stay blank.
TEST(ConsoleLineInput, EchoWrapsInANarrowWindow) {
  std::string line;
  RunConsole(Script().Text("abcdefg\r"), [&] {
    Window(11, 3, 15, 6);
    ReadLn(line);
  });
  EXPECT_EQ(line, "abcdefg");
  EXPECT_EQ(ScreenRow(3, 11, 15), "abcde");
  EXPECT_EQ(ScreenRow(4, 11, 15), "fg   ");
  EXPECT_EQ(ScreenCell(16, 3).ch, ' ');
}

// If the owed 59 were still delivered, it would enter the line as the character ';' and the result
// would be ";ab".
TEST(ConsoleLineInput, ScanCodeLeftByReadKeyIsDropped) {
  std::string line;
  // Starting from 1 makes the later comparison with 0 prove that ReadKey really returned the first
  // half of F1.
  char first = 1;
  RunConsole(Script().Keys("F1").Text("ab\r"), [&] {
    first = ReadKey();  // the 0 of F1; its 59 is still owed
    ReadLn(line);
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(line, "ab");
}

TEST(ConsoleLineInput, KeysTypedAheadStartTheLine) {
  std::string line;
  RunConsole(Script().Text("ab"), [&] {
    // Both keys wait in the buffer before the line input starts.
    while (TheMachine().keyboard().Size() < 2) TheMachine().PollInput();
    // The script holds no Enter, so the test puts one in the keyboard buffer itself. It must come
    // after the loop has seen both letters, or it could end the line ahead of them.
    TheMachine().keyboard().Push({'\r', 0x1C});
    ReadLn(line);
  });
  EXPECT_EQ(line, "ab");
}

}  // namespace
