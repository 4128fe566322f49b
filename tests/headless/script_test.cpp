// The input script language of the headless host and the runner.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/headless/script.h"

namespace {

using pc::HostKey;
using pc::NanosPerMilli;
using pc::headless::Event;
using pc::headless::ParseScript;
using pc::headless::ScriptError;

TEST(Script, CommandsBecomeTimedEvents) {
  pc::headless::Script s = ParseScript(
      "key F2 Ctrl+A   # two keys\n"
      "wait 1000; text \"a\\n\"\n"
      "pace 5\n"
      "mouse 10 5; down left; up left; click right\n"
      "snap out/x.png\n"
      "end\n");
  // Two keys, two characters, a move, down, up, two for the click, snap and end make 11; wait and
  // pace add none. ASSERT stops here on a wrong count, before the indexing below.
  ASSERT_EQ(s.events.size(), 11u);
  const Event& f2 = s.events[0];
  EXPECT_EQ(f2.type, Event::Type::Key);
  EXPECT_EQ(f2.at, 0u);
  EXPECT_EQ(s.events[1].mods, pc::ModCtrl);
  EXPECT_EQ(s.events[1].at, 20 * NanosPerMilli);
  EXPECT_EQ(s.events[2].type, Event::Type::Char);
  // Two keys at the default 20 ms pace bring the time to 40, and the wait adds 1000.
  EXPECT_EQ(s.events[2].at, 1040 * NanosPerMilli);
  // The script's \n arrives as the carriage return that Enter types.
  EXPECT_EQ(s.events[3].ch, '\r');
  EXPECT_EQ(s.events[4].type, Event::Type::MouseMove);
  // Cells count from 1 and are 8 pixels wide and high: (10 - 1) * 8 = 72, (5 - 1) * 8 = 32.
  EXPECT_EQ(s.events[4].x, 72);
  EXPECT_EQ(s.events[4].y, 32);
  // Two characters after 1040 at 20 ms each; pace 5 moves nothing already timed.
  EXPECT_EQ(s.events[4].at, 1080 * NanosPerMilli);
  EXPECT_EQ(s.events[5].buttons, 1);
  EXPECT_EQ(s.events[6].buttons, 0);
  // A click is a press and a release, with right as 2 where left is 1.
  EXPECT_EQ(s.events[7].buttons, 2);
  EXPECT_EQ(s.events[8].buttons, 0);
  EXPECT_EQ(s.events[9].type, Event::Type::Snap);
  EXPECT_EQ(s.events[9].file, "out/x.png");
  EXPECT_EQ(s.events[10].type, Event::Type::End);
}

TEST(Script, TextKeepsQuotesSemicolonsAndBytes) {
  // The raw literal leaves the backslashes for the script's own parser to decode.
  pc::headless::Script s = ParseScript(R"(text "a;b#\"\xB0\e")");
  std::string typed;
  for (const Event& e : s.events) typed += static_cast<char>(e.ch);
  EXPECT_EQ(typed, "a;b#\"\xB0\x1B");
}

// Numbers at the ends of their range: a cell far off the screen is a pixel
// as far off as an int goes, and waits past the end of time stay there
// (time never comes round to its start again).
TEST(Script, NumbersAtTheEndsOfTheirRangeStayInIt) {
  pc::headless::Script s = ParseScript("mouse 2147483647 -2147483648; mouse 300000000 1");
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].x, INT_MAX);
  EXPECT_EQ(s.events[0].y, INT_MIN);
  // (300000000 - 1) * 8 is 2399999992, more than an int holds.
  EXPECT_EQ(s.events[1].x, INT_MAX);
  EXPECT_EQ(s.events[1].y, 0);

  std::string waits;
  // Together about 2.1e19 ns, past the 1.8e19 that 64 unsigned bits can count.
  for (int i = 0; i < 5000; ++i) waits += "wait 4294967295\n";
  s = ParseScript("key A\n" + waits + "key B\npace 4294967295\nkey C; key D");
  ASSERT_EQ(s.events.size(), 4u);
  EXPECT_EQ(s.events[0].at, 0u);
  // C and D also add the huge pace to a time already at its end.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(s.events[i].at, pc::NoDeadline) << i;
  EXPECT_EQ(s.cursor, pc::NoDeadline);
}

TEST(Script, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"key", "line 1: 'key' needs a key name"},
      {"\nkey NoSuchKey", "line 2: unknown key 'NoSuchKey'"},
      {"wait soon", "line 1: not a number: 'soon'"},
      {"wait", "line 1: 'wait' takes 1 argument"},
      {"down thumb", "line 1: unknown button 'thumb' (left, right, middle)"},
      {"text \"open", "line 1: unterminated string"},
      {"jump 3", "line 1: unknown command 'jump'"},
  };
  for (const Case& c : cases) {
    try {
      ParseScript(c.text);
      // Reached only when the parser accepts the bad script.
      ADD_FAILURE() << c.text;
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
