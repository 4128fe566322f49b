// The script read as the run goes: the same events, times and errors as the
// script read whole, from files, pipes and commands in any mix, and the
// run's events with a replay's merged in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/run_events.h"
#include "host/headless/script_stream.h"
#include "tests/support/scratch_dir.h"

namespace {

using pc::Nanos;
using pc::NanosPerMilli;
using pc::headless::Event;
using pc::headless::EventSource;
using pc::headless::Script;
using pc::headless::ScriptError;
using pc::headless::ScriptStream;

// An event as text, every field that a kind of event carries.
std::string Describe(const Event& e) {
  return std::to_string(static_cast<int>(e.type)) + "@" + std::to_string(e.at) + ":" +
         std::to_string(static_cast<int>(e.key)) + "," + std::to_string(e.mods) + "," + std::to_string(e.ch) + "," +
         std::to_string(e.x) + "," + std::to_string(e.y) + "," + std::to_string(e.buttons) + "," + e.file;
}
std::vector<std::string> Drain(EventSource& source) {
  std::vector<std::string> out;
  while (Event* e = source.Next()) {
    out.push_back(Describe(*e));
    source.Pop();
  }
  return out;
}

// Each piece is a file, a pipe (a FIFO written by a thread) or commands.
struct Piece {
  enum class Kind { File, Pipe, Text } kind;
  std::string text;
};

class Stream : public ::testing::Test {
 protected:
  // A stream of the pieces, and the same script as one text.
  void Make(const std::vector<Piece>& pieces, ScriptStream& stream, std::string& whole) {
    for (const Piece& p : pieces) {
      whole += p.text + "\n";
      const std::string path = (dir_.path() / ("piece" + std::to_string(made_++))).string();
      std::string error;
      if (p.kind == Piece::Kind::Text) {
        stream.AddText(p.text);
      } else if (p.kind == Piece::Kind::File) {
        std::ofstream(path, std::ios::binary) << p.text;
        ASSERT_TRUE(stream.AddFile(path, error)) << error;
      } else {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(path, std::ios::binary) << p.text; });
        ASSERT_TRUE(stream.AddFile(path, error)) << error;
        writer.join();
      }
    }
  }
  test_support::ScratchDir dir_;
  int made_ = 0;
};

TEST_F(Stream, GivesTheEventsOfTheWholeScript) {
  using K = Piece::Kind;
  // Line ends inside and at the end of pieces, a last line without one, an
  // empty piece, a line longer than what is read at a time, CR LF; long
  // texts, which it holds the events of a piece at a time, with commands
  // after them on their line.
  std::string longText(200000, 'x');
  const std::vector<Piece> pieces = {
      {K::File, "key F2 Ctrl+A   # two keys\nwait 1000; text \"a\\n\"\n"},
      {K::Pipe, "pace 5\r\nmouse 10 5; down left; up left; click right"},
      {K::Text, ""},
      {K::File, "text " + longText + "\nwait 70\n\n"},
      {K::Text, "text \"" + longText + ";\\x41\\n\"; key F3; snap out/y.txt; text \"" + longText + "\""},
      {K::Text, "snap out/x.png; wait 250"},
  };
  ScriptStream stream;
  std::string whole;
  Make(pieces, stream, whole);
  stream.Check();
  const Script parsed = pc::headless::ParseScript(whole);
  std::vector<std::string> want;
  for (const Event& e : parsed.events) want.push_back(Describe(e));
  std::vector<std::string> got;
  std::size_t held = 0;
  while (Event* e = stream.Next()) {
    held = std::max(held, stream.HeldEvents());
    got.push_back(Describe(*e));
    stream.Pop();
  }
  EXPECT_EQ(got, want);
  EXPECT_LE(held, 4096u);
  EXPECT_EQ(stream.EndTime(), parsed.cursor);
  EXPECT_EQ(stream.RunError(), "");
}

TEST_F(Stream, ErrorsNameTheLineAcrossPieces) {
  using K = Piece::Kind;
  struct Case {
    std::vector<Piece> pieces;
    const char* message;
  } cases[] = {
      {{{K::File, "key A\n"}, {K::Text, "wait 10; key B"}, {K::File, "key Nope"}}, "line 4: unknown key 'Nope'"},
      {{{K::Pipe, "wait 5\nwait 5\nwait soon"}}, "line 3: not a number: 'soon'"},
      {{{K::Text, "key A"}, {K::Text, "text \"open"}}, "line 2: unterminated string"},
  };
  for (const Case& c : cases) {
    ScriptStream stream;
    std::string whole;
    Make(c.pieces, stream, whole);
    try {
      stream.Check();
      ADD_FAILURE() << c.message;
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    try {
      pc::headless::ParseScript(whole);
      ADD_FAILURE() << c.message;
    } catch (const ScriptError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(Stream, AFileThatChangedAfterTheCheckEndsTheRunThere) {
  const std::string path = (dir_.path() / "script.txt").string();
  std::ofstream(path) << "key A\nwait 100\nkey B\n";
  ScriptStream stream;
  std::string error;
  ASSERT_TRUE(stream.AddFile(path, error));
  stream.Check();
  std::ofstream(path) << "key A\nwait 100\nkey Nope\n";
  std::vector<std::string> events = Drain(stream);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].substr(0, events[1].find('@')), std::to_string(static_cast<int>(Event::Type::End)));
  EXPECT_EQ(stream.RunError(), "line 3: unknown key 'Nope'");

  EXPECT_FALSE(stream.AddFile((dir_.path() / "missing").string(), error));
  EXPECT_EQ(error, "No such file or directory");
}

// The run's events: the script's and a replay's in order of time, the
// script's first at one moment, and a mark at the end of trailing waits
// that reach past all of them.
TEST(RunEvents, MergeInOrderAndMarkTheScriptsEnd) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<Nanos> replay;  // key presses at these milliseconds
    std::vector<std::string> want;  // "s" script event or "r" replay event, and its millisecond; "m" the mark
  } cases[] = {
      {"interleaved", "key A; wait 20; key B", {10, 40}, {"s0", "r10", "s40", "r40", "m60"}},
      {"trailing wait", "key A; wait 500", {10}, {"s0", "r10", "m520"}},
      {"replay beyond the wait", "key A; wait 500", {900}, {"s0", "r900"}},
      {"a key's pace after it", "key A", {}, {"s0", "m20"}},
      {"no script", "", {30}, {"r30"}},
      {"only a wait", "wait 5000", {}, {"m5000"}},
  };
  for (const Case& c : cases) {
    Script replay;
    for (Nanos ms : c.replay) {
      Event e;
      e.type = Event::Type::Char;
      e.ch = 'r';
      e.at = ms * NanosPerMilli;
      replay.events.push_back(e);
    }
    auto events = pc::headless::RunEvents(pc::headless::EventsOf(pc::headless::ParseScript(c.script)), replay);
    std::vector<std::string> got;
    while (Event* e = events->Next()) {
      const std::string ms = std::to_string(e->at / NanosPerMilli);
      got.push_back(e->type == Event::Type::Call ? "m" + ms : (e->ch == 'r' ? "r" : "s") + ms);
      events->Pop();
    }
    EXPECT_EQ(got, c.want) << c.what;
  }
}

}  // namespace
