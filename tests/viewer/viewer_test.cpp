// The viewer: the command-line and prompt paths, its exit codes and the key
// it leaves behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/machine.h"
#include "tests/picture/fixture.h"
#include "tests/textui/harness.h"
#include "viewer/gyfview.h"

using harness::Bytes;
using harness::RowText;
using harness::ScratchDir;
using harness::Script;
using harness::WriteBytes;

namespace {

// One finished run of the viewer, with what the tests cannot read afterwards: the screen as it was
// while the viewer still waited for its key.
struct ViewerRun {
  harness::Outcome outcome;
  Bytes shownBeforeKey;
  std::size_t keysLeft = 0;
};

// Runs the viewer with `args`; `typed` (if any) goes to its prompt, then a
// key ends it.
ViewerRun RunViewer(std::vector<std::string> args, std::string typed = {}, pc::MachineConfig config = {}) {
  // The arguments replace whatever the caller left in config.args, so a caller passes a config for
  // its other settings alone.
  config.args = std::move(args);
  ViewerRun r;
  Script s;
  s.Wait(50);
  if (!typed.empty()) s.Text(typed).Wait(50);
  // The snapshot is taken before the closing key goes in, so a picture drawn only on the way out
  // would not match. The lambda writes into r by reference, which works because the script plays
  // while RunProgramOnHost is running.
  s.Call([&] { r.shownBeforeKey = harness::ScreenBytes(); });
  s.Keys("A").Buttons(0).Buttons(0);
  r.outcome = harness::RunProgramOnHost(GyfViewProgram, s, config);
  // Read after the program has ended: a key still counted here was waited for but never taken out
  // of the buffer.
  r.keysLeft = pc::TheMachine().keyboard().Size();
  return r;
}

// Pads b with 0xEE up to size, bytes meant to be told apart from the picture's own. A size below
// b's length would cut it instead, so callers pass a larger one.
Bytes WithTail(Bytes b, std::size_t size) {
  b.resize(size, 0xEE);
  return b;
}

TEST(Viewer, PromptTitleIsTwentyFourCharactersWithABlankAtEachEnd) {
  EXPECT_EQ(ViewerPromptTitle.size(), 24u);
  EXPECT_EQ(ViewerPromptTitle.front(), ' ');
  EXPECT_EQ(ViewerPromptTitle.back(), ' ');
}

// The cases cover a second argument that is ignored, a name without extension taken as it stands,
// a file of 4100 bytes of which the first 4000 are shown, and an upper-case name that finds a
// lower-case file.
TEST(Viewer, ShowsTheFileNamedOnTheCommandLineUntilAKeyAndLeavesTheKey) {
  ScratchDir dir;
  WriteBytes("pic.gyf", fixture::Colours());
  // 4000 bytes are one full text screen: 80 columns by 25 rows, two bytes a cell.
  WriteBytes("pic", Bytes(4000, 0x11));
  WriteBytes("long.gyf", WithTail(fixture::Colours(), 4100));
  struct Case {
    std::vector<std::string> args;
    Bytes shown;
  };
  const Case cases[] = {
      {{"pic.gyf"}, fixture::Colours()},
      {{"pic.gyf", "second.gyf"}, fixture::Colours()},
      {{"pic"}, Bytes(4000, 0x11)},
      {{"long.gyf"}, fixture::Colours()},
      {{"PIC.GYF"}, fixture::Colours()},
  };
  for (const Case& c : cases) {
    ViewerRun r = RunViewer(c.args);
    EXPECT_EQ(r.outcome.result.why, pc::StopRun::Why::Halt) << c.args[0];
    EXPECT_EQ(r.outcome.result.exitCode, 0) << c.args[0];
    EXPECT_TRUE(r.outcome.result.report.empty()) << c.args[0];
    EXPECT_EQ(r.shownBeforeKey, c.shown) << c.args[0];
    // The picture has to survive the program's end as well, so the viewer must not clear the
    // screen when it leaves.
    EXPECT_EQ(harness::ScreenBytes(), c.shown) << c.args[0];
    EXPECT_EQ(r.outcome.bells, 0u);
    EXPECT_EQ(r.keysLeft, 1u) << c.args[0];
  }
}

TEST(Viewer, FailuresEndItWithTheRuntimeReportAndCode) {
  ScratchDir dir;
  // One byte less than a picture, the closest a file can come and still fail.
  WriteBytes("short.gyf", Bytes(3999, 1));
  WriteBytes("ro.gyf", fixture::Colours());
  harness::MakeReadOnly("ro.gyf");
  struct Case {
    std::string name;
    int code;
  };
  // These are the Pascal runtime's numbers: 2 file not found, 3 path not found, 5 access denied,
  // 100 read past the end. The read-only file holds a whole picture and still gives 5, so being
  // readable is not enough.
  const Case cases[] = {{"none.gyf", 2}, {"nodir/x.gyf", 3}, {"ro.gyf", 5}, {"short.gyf", 100}};
  for (const Case& c : cases) {
    pc::MachineConfig config;
    // 0x9E is the blink bit 0x80 over 0x1E, yellow on blue; the cleared screen is expected to hold
    // 0x1E.
    config.startAttr = 0x9E;
    ViewerRun r = RunViewer({c.name}, {}, config);
    EXPECT_EQ(r.outcome.result.why, pc::StopRun::Why::RuntimeError) << c.name;
    EXPECT_EQ(r.outcome.result.exitCode, c.code) << c.name;
    char head[32];
    std::snprintf(head, sizeof head, "Runtime error %03d at ", c.code);
    const std::string& report = r.outcome.result.report;
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix. Code 2 gives the head "Runtime error 002 at ".
    EXPECT_EQ(report.rfind(head, 0), 0u) << report;
    // The ten characters after the head are four hex digits, a colon, four more digits and the
    // full stop.
    EXPECT_EQ(report.size(), std::string(head).size() + 10) << report;  // SSSS:OOOO.
    EXPECT_EQ(report.back(), '.') << report;
    // The screen was cleared in the attribute found at start, blink cleared.
    EXPECT_EQ(harness::CharAt(1, 1), ' ');
    EXPECT_EQ(harness::AttrAt(40, 12), 0x1E) << c.name;
  }
}

TEST(Viewer, WithoutArgumentsAsksForTheNameInAPromptWindow) {
  ScratchDir dir;
  WriteBytes("colours.gyf", fixture::Colours());
  WriteBytes("abcdefghijkl", Bytes(4000, 0x22));
  pc::MachineConfig config;
  config.args = {};
  Script s;
  std::string title, interior;
  int interiorAttr = 0;
  // The window is read before any typing, since the echoed name would fill the interior and the
  // picture would then cover it all.
  s.Wait(50).Call([&] {
    title = RowText(10, 8, 72);
    interior = RowText(11, 11, 69);
    interiorAttr = harness::AttrAt(11, 11);
  });
  s.Text("colours.gyf\r").Wait(50).Keys("Space").Buttons(0).Buttons(0);
  auto run = harness::RunProgramOnHost(GyfViewProgram, s, config);
  EXPECT_EQ(run.result.why, pc::StopRun::Why::Halt);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_NE(title.find(ViewerPromptTitle), std::string::npos) << title;
  // Columns 11 to 69 inclusive are 59 cells, all blank while nothing is typed.
  EXPECT_EQ(interior, std::string(59, ' '));
  EXPECT_EQ(interiorAttr, 0x30);
  EXPECT_EQ(harness::ScreenBytes(), fixture::Colours());

  // Only the first 12 characters of the line name the file.
  ViewerRun r = RunViewer({}, "abcdefghijklmnop\r");
  // Sixteen letters are typed, and the file that exists is named by the first twelve, so success
  // here proves the cut.
  EXPECT_EQ(r.outcome.result.exitCode, 0);
  EXPECT_EQ(harness::ScreenBytes(), Bytes(4000, 0x22));
}

TEST(Viewer, APromptedNameThatFailsEndsItWithTheWindowStillShown) {
  ScratchDir dir;
  WriteBytes("short.gyf", Bytes(3999, 1));
  struct Case {
    std::string typed;
    int code;
  };
  for (const Case& c : {Case{"missing\r", 2}, Case{"short.gyf\r", 100}}) {
    ViewerRun r = RunViewer({}, c.typed);
    EXPECT_EQ(r.outcome.result.why, pc::StopRun::Why::RuntimeError) << c.typed;
    EXPECT_EQ(r.outcome.result.exitCode, c.code) << c.typed;
    // A failure after the prompt leaves the screen alone, unlike one from a command-line name,
    // which clears it.
    EXPECT_NE(RowText(10).find(ViewerPromptTitle), std::string::npos);
  }
}

TEST(Viewer, AnEmptyTypedNameReadsTheStandardInput) {
  ScratchDir dir;
  WriteBytes("in.gyf", fixture::Colours());
  // Descriptor 0 belongs to the whole test process, so a duplicate is kept to put it back after
  // the run.
  int saved = dup(0);
  int fd = open("in.gyf", O_RDONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, 0);
  // Descriptor 0 keeps the file open by itself after dup2, so the first descriptor can go.
  close(fd);
  ViewerRun r = RunViewer({}, "\r");
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(r.outcome.result.exitCode, 0);
  EXPECT_EQ(harness::ScreenBytes(), fixture::Colours());
}

// Where the standard input is the console, an empty name reads lines typed
// on the keyboard, echoed in the window, as DOS's console device gives them:
// each with its CR LF, the editing keys at work. Ctrl+Z ends the file (a
// short picture gives code 100, as any short file does); Ctrl+C and
// Ctrl+Break end the program as a stop from outside does.
TEST(Viewer, AnEmptyTypedNameReadsTheConsoleWhereTheStandardInputIsIt) {
  ScratchDir dir;
  pc::MachineConfig config;
  config.consoleInput = true;
  // The first Enter answers the prompt with an empty name; what typing adds after it is read as
  // the file's contents. With echoed given, the window's first interior row is copied once the
  // typing is done.
  auto run = [&](const std::function<void(Script&)>& typing, std::string* echoed = nullptr) {
    Script s;
    s.Wait(50).Text("\r").Wait(50);
    typing(s);
    if (echoed != nullptr) s.Wait(50).Call([&] { *echoed = RowText(11, 11, 69); });
    s.Wait(50).Keys("Space").Buttons(0).Buttons(0);
    return harness::RunProgramOnHost(GyfViewProgram, s, config);
  };

  // 31 lines of 126 characters and one of 30, each with its CR LF: 4000 bytes.
  Bytes typed;
  // Types a line and records in typed the bytes the file should yield: the single Enter becomes CR
  // LF, so a line of 126 takes 128 bytes. 31 such lines make 3968, and the last one adds 32.
  auto line = [&](Script& s, std::size_t length, char ch) {
    s.Text(std::string(length, ch) + "\r");
    typed.insert(typed.end(), length, static_cast<Byte>(ch));
    typed.insert(typed.end(), {13, 10});
  };
  auto whole = run([&](Script& s) {
    for (int i = 0; i < 31; ++i) line(s, 126, static_cast<char>('A' + i % 26));
    // These go to the keyboard but not into typed, so a backspace that failed to remove them would
    // shift the last line and break the comparison.
    s.Text("xy\b\b");  // taken back
    line(s, 30, 'z');
  });
  EXPECT_EQ(whole.result.why, pc::StopRun::Why::Halt) << whole.result.report;
  EXPECT_EQ(fixture::FileOf(Picture), typed);

  std::string echoed;
  auto ended = run([](Script& s) { s.Text("abc\x1a"); }, &echoed);
  EXPECT_EQ(ended.result.why, pc::StopRun::Why::RuntimeError);
  EXPECT_EQ(ended.result.exitCode, 100);
  EXPECT_EQ(ended.result.report.rfind("Runtime error 100 at ", 0), 0u) << ended.result.report;
  // The three bytes read before the end of file stay in Picture: character, attribute, then the
  // next cell's character. That cell is [1][0], so the first index counts columns.
  EXPECT_EQ(Picture.Cells[0][0].Ch, 'a');
  EXPECT_EQ(Picture.Cells[0][0].Attr, 'b');
  EXPECT_EQ(Picture.Cells[1][0].Ch, 'c');

  run([](Script& s) { s.Text("abc"); }, &echoed);
  EXPECT_EQ(echoed.substr(0, 4), "abc ") << "the typing is echoed in the window";

  pc::headless::Event breakKey;
  breakKey.type = pc::headless::Event::Type::Code;  // what the BIOS puts in the buffer for Ctrl+Break
  struct Stop {
    const char* what;
    std::function<void(Script&)> key;
  };
  const Stop stops[] = {
      {"Ctrl+C", [](Script& s) { s.Text("ab").Keys("Ctrl+C"); }},
      {"Ctrl+Break",
       [&](Script& s) {
         s.Text("ab");
         // The event is pushed into the script directly, so it needs its time set by hand from the
         // script's cursor, which places it after "ab".
         breakKey.at = s.cursor;
         s.events.push_back(breakKey);
         s.Wait(20);
       }},
  };
  for (const Stop& stop : stops) {
    auto stopped = run(stop.key);
    EXPECT_EQ(stopped.result.why, pc::StopRun::Why::Signal) << stop.what;
    // 130 is 128 plus 2, the usual exit code of a program stopped by SIGINT.
    EXPECT_EQ(stopped.result.exitCode, 130) << stop.what;
  }
}

}  // namespace
