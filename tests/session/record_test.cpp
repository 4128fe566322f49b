// The record format: what the writer puts down the reader gives back, and a
// record that is not whole or not ours is refused, saying why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/session/byte_codec.h"
#include "host/session/record.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace pc::session {
namespace {

using common::MachineInput;

RecordHeader Header() { return {"gyfedit", std::string(ProgramsVersion()), {"A.GYF", "x y"}, false, true}; }

// Two events share one moment, and that moment is not a whole millisecond, so a reader that rounds
// times or reorders equal ones fails the comparison.
std::vector<RecordEvent> Events() {
  return {RecordEvent::In(20'000'001, MachineInput::KeyPress(HostKey::F2, ModShift | ModCtrl)),
          RecordEvent::In(20'000'001, MachineInput::Typed(0xDB)),
          RecordEvent::In(25'000'000, MachineInput::BiosCode(0, 0x3B)),
          RecordEvent::MarkAt(NanosPerSecond),
          RecordEvent::In(1'500'000'000, MachineInput::MouseTo(639, 199)),
          RecordEvent::In(1'500'000'000, MachineInput::Buttons(5)),
          RecordEvent::EndAt(3'000'000'000, StopRun::Why::HostClosed)};
}

// Written in two frames, as a run writes them between its waits.
std::string Encoded() {
  // Take hands over the bytes gathered since the last Take, and the first one, before any event,
  // holds the header. Joined in order they make the record: here the header, a frame of three
  // events and a frame of four.
  RecordEncoder encoder(Header());
  std::vector<RecordEvent> events = Events();
  std::string bytes = encoder.Take();
  for (std::size_t i = 0; i < events.size(); ++i) {
    encoder.Add(events[i]);
    if (i == 2) bytes += encoder.Take();
  }
  return bytes + encoder.Take();
}

TEST(Record, ReadsBackWhatWasWritten) {
  Record r = ReadRecord(Encoded());
  EXPECT_EQ(r.header, Header());
  EXPECT_EQ(r.events, Events());
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.last, 3'000'000'000u);
}

// With no end event the record still reads, but `ended` stays false and `last` is the time of the
// last event kept, here the mark at one second.
TEST(Record, AKilledRunKeepsItsWholeFrames) {
  RecordEncoder encoder(Header());
  std::string bytes = encoder.Take();
  encoder.Add(RecordEvent::In(7, MachineInput::Typed('a')));
  encoder.Add(RecordEvent::MarkAt(NanosPerSecond));
  bytes += encoder.Take();
  Record r = ReadRecord(bytes);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.last, NanosPerSecond);
}

TEST(Record, RefusesWhatIsNotAWholeRecordOfThisFormat) {
  const std::string good = Encoded();
  std::string otherVersion = good;
  // The byte at offset 6 holds the format version, and the refusal below has to name the 9 put
  // there.
  otherVersion[6] = 9;
  std::string flipped = good;
  // Lands ahead of the four check bytes that close the record. The length is unchanged, so the
  // reader must find the damage by the check and not by running out of bytes.
  flipped[good.size() - 9] ^= 0x10;
  // A frame whose check matches but whose event is no event.
  RecordEncoder bad(Header());
  std::string badTag = bad.Take();
  std::string frame = "\x09\x01";
  // A frame is its length, its body, then the CRC of the body alone, low byte first. This one is
  // 02, 09 01 and four check bytes, seven in all; a length of 2 fits in a single byte.
  badTag += static_cast<char>(frame.size());
  badTag += frame;
  std::uint32_t crc = Crc32(frame);
  for (int i = 0; i < 4; ++i) badTag += static_cast<char>(crc >> (8 * i));

  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  // Cutting three bytes off the end leaves one of the last frame's four check bytes. The byte
  // offsets in the messages are not compared, so a change in the encoding's size does not break
  // these cases.
  const std::vector<Case> cases = {
      {"empty", "", "not a record"},
      {"a picture", "GYF\x1a" + std::string(40, 'x'), "not a record"},
      {"another format version", otherVersion, "record format version 9"},
      {"cut in the header", good.substr(0, 12), "cut short"},
      {"cut in a frame", good.substr(0, good.size() - 3), "cut short at byte"},
      {"a byte changed", flipped, "garbled at byte"},
      {"an unknown event", badTag, "garbled at byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadRecord(c.bytes);
      // Reached only when ReadRecord returns instead of throwing.
      ADD_FAILURE() << "read";
    } catch (const RecordError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// What a record file read a frame at a time gives, or the error it says:
// with `rewind`, read twice over, as a replay checks a record before it
// plays it.
std::string ReadFramewise(const std::string& path, bool rewind = false) {
  try {
    RecordFileReader reader(path);
    Record r;
    for (int pass = rewind ? 2 : 1; pass > 0; --pass) {
      reader.Rewind();
      r.events.clear();
      RecordEvent e;
      while (reader.Next(e)) r.events.push_back(e);
    }
    r.header = reader.Header();
    r.ended = reader.Ended();
    r.last = reader.Last();
    return "events " + std::to_string(r.events.size()) + " ended " + std::to_string(r.ended) + " last " +
           std::to_string(r.last) + (r.header == Header() ? "" : " another header");
  } catch (const RecordError& e) {
    return e.what();
  }
}

std::string ReadWhole(const std::string& bytes) {
  try {
    Record r = ReadRecord(bytes);
    return "events " + std::to_string(r.events.size()) + " ended " + std::to_string(r.ended) + " last " +
           std::to_string(r.last) + (r.header == Header() ? "" : " another header");
  } catch (const RecordError& e) {
    return e.what();
  }
}

// Read a frame at a time from its file, a record gives what it gives read
// whole, and fails as that fails, at the same byte: cut at every byte, a
// byte changed, and frames that straddle the reader's reads (a frame of
// 200 KB, many small ones).
TEST(Record, AFileReadAFrameAtATimeReadsAsTheWholeDoes) {
  test_support::ScratchDir scratch(false, "pcrecord");
  const std::string path = (scratch.path() / "run.rec").string();
  auto check = [&](const std::string& bytes, const std::string& what) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const std::string whole = ReadWhole(bytes);
    EXPECT_EQ(ReadFramewise(path), whole) << what;
    return whole;
  };
  const std::string good = Encoded();
  EXPECT_EQ(check(good, "whole"), "events 7 ended 1 last 3000000000");
  for (std::size_t cut = 0; cut < good.size(); ++cut) check(good.substr(0, cut), "cut at " + std::to_string(cut));
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::string changed = good;
    changed[at] ^= 0x41;
    check(changed, "byte " + std::to_string(at) + " changed");
  }

  RecordEncoder encoder(Header());
  std::string large = encoder.Take();
  Nanos t = 0;
  for (int i = 0; i < 70'000; ++i) encoder.Add(RecordEvent::In(t += 3, MachineInput::Typed('x')));
  large += encoder.Take();
  for (int i = 0; i < 30'000; ++i) {
    encoder.Add(RecordEvent::In(t += 50'000'000, MachineInput::KeyPress(HostKey::Enter, ModNone)));
    large += encoder.Take();
  }
  EXPECT_EQ(check(large, "large"), "events 100000 ended 0 last " + std::to_string(t));
  EXPECT_EQ(ReadFramewise(path, true), ReadWhole(large)) << "read again";
  check(large.substr(0, large.size() - 100'000), "large, cut");
}

// A disk that fills up in the middle of a frame leaves the record at its
// last whole frame (its writer says it failed): it reads, and replays, to
// that frame's moment, where a torn frame at its end would have it
// refused as cut short.
TEST(Record, AFullDiskLeavesTheRecordAtItsLastWholeFrame) {
  test_support::ScratchDir scratch(false, "pcrecord");
  const std::string path = (scratch.path() / "full.rec").string();
  for (std::uint64_t room : {60u, 100u, 1000u}) {
    SCOPED_TRACE(room);
    std::vector<Nanos> written;  // the moments of the frames written whole
    {
      test_support::FileSizeLimit full(room);
      RecordWriter writer(path, Header());
      for (int i = 1; i <= 100; ++i) {
        // Frames of growing size: one that does not fit is cut by the limit.
        for (int k = 0; k < i; ++k) writer.Add(RecordEvent::In(i * NanosPerSecond, MachineInput::Typed('a')));
        if (!writer.Flush()) break;
        written.push_back(i * NanosPerSecond);
      }
    }
    ASSERT_LT(written.size(), 100u);
    Record r;
    ASSERT_NO_THROW(r = ReadRecordFile(path));
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(r.last, written.empty() ? 0 : written.back());
  }
}

// A ten-minute match, two players pressing five keys a second each, stays
// far below 100 KB.
TEST(Record, ATenMinuteMatchIsSmall) {
  // Taking the bytes after each key gives every key a frame of its own, so the size includes the
  // framing cost 6,000 times. The limit leaves about 16 bytes for each key, marks included.
  RecordEncoder encoder({"drox", std::string(ProgramsVersion()), {}, true});
  std::size_t size = encoder.Take().size();
  Nanos t = 0;
  for (int second = 0; second < 600; ++second) {
    for (int k = 0; k < 10; ++k) {
      t += 100'000'000;
      encoder.Add(RecordEvent::In(t, MachineInput::KeyPress(LetterKey(k), ModNone)));
      size += encoder.Take().size();
    }
    // Ten steps of 100 ms bring `t` to this same moment, so the mark never goes back in time. It
    // waits in the encoder and leaves with the next key's frame; the last one needs the Take after
    // the loop.
    encoder.Add(RecordEvent::MarkAt(static_cast<Nanos>(second + 1) * NanosPerSecond));
  }
  size += encoder.Take().size();
  EXPECT_LT(size, 100'000u);
}

// dosrun refuses what it cannot replay as recorded, saying so; what it can
// it replays to the record's end.
TEST(Record, DosrunReplaysOrSaysWhyNot) {
  test_support::ScratchDir scratch(false, "pcsession");
  const std::filesystem::path& dir = scratch.path();
  auto write = [&](const std::string& name, const RecordHeader& header, bool cut) {
    RecordEncoder e(header);
    std::string bytes = e.Take();
    e.Add(RecordEvent::In(400'000'000, MachineInput::KeyPress(HostKey::Enter, ModNone)));
    e.Add(RecordEvent::In(700'000'000, MachineInput::Typed('Q')));
    e.Add(RecordEvent::EndAt(900'000'000, StopRun::Why::HostClosed));
    bytes += e.Take();
    if (cut) bytes.resize(bytes.size() - 2);
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  RecordHeader editor{"gyfedit", std::string(ProgramsVersion()), {}, false};
  RecordHeader older = editor;
  older.version = "0.9";
  const std::string good = write("good.rec", editor, false);

  test_support::DosrunResult ok = test_support::RunDosrun({"--replay", good, "--text", (dir / "s.txt").string()});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_NE(ok.err.find("after 900.000 ms"), std::string::npos) << ok.err;
  EXPECT_EQ(test_support::ReadText(dir / "s.txt").substr(0, 2), "Q ");
  // From a pipe, which cannot be read twice (it is checked, then played).
  std::filesystem::remove(dir / "s.txt");
  test_support::ChildResult piped = test_support::RunChild(
      "/bin/sh", {"-c", "cat \"$0\" | \"$1\" --replay /dev/stdin --text \"$2\"", good, PC_DOSRUN, (dir / "s.txt").string()});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_NE(piped.err.find("after 900.000 ms"), std::string::npos) << piped.err;
  EXPECT_EQ(test_support::ReadText(dir / "s.txt").substr(0, 2), "Q ");

  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--replay", write("cut.rec", editor, true)}, "cut.rec: cut short at byte"},
      {{"--replay", good, "gyfview"}, "is a record of gyfedit, not of gyfview"},
      {{"--replay", write("old.rec", older, false)}, "recorded by version 0.9 of the programs"},
      {{"--replay", (dir / "none.rec").string()}, "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    test_support::DosrunResult r = test_support::RunDosrun(c.args);
    EXPECT_EQ(r.exitCode, 125);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A replay plays the whole record however long it is, unless --time-limit
// says where to stop; a record cut off ends at its last moment, or plays on
// from there to the limit given.
TEST(Record, DosrunReplaysToTheEndOrToTheTimeLimitGiven) {
  test_support::ScratchDir scratch(false, "pcsession");
  const std::filesystem::path& dir = scratch.path();
  auto write = [&](const std::string& name, const RecordHeader& header, const std::vector<RecordEvent>& events) {
    RecordEncoder e(header);
    std::string bytes = e.Take();
    for (const RecordEvent& event : events) e.Add(event);
    std::ofstream(dir / name, std::ios::binary) << bytes + e.Take();
    return (dir / name).string();
  };
  // Two days of the editor: a key long after the first day.
  const Nanos day = 86'400 * NanosPerSecond;
  const std::string editor = write("days.rec", {"gyfedit", std::string(ProgramsVersion()), {}, false},
                                   {RecordEvent::In(400'000'000, MachineInput::KeyPress(HostKey::Enter, ModNone)),
                                    RecordEvent::In(day + 5 * NanosPerSecond, MachineInput::Typed('Q')),
                                    RecordEvent::EndAt(2 * day, StopRun::Why::HostClosed)});
  // The game, killed at its title: the record's last moment is a mark.
  const std::string game = write("cut.rec", {"drox", std::string(ProgramsVersion()), {}, false},
                                 {RecordEvent::MarkAt(NanosPerSecond), RecordEvent::MarkAt(2 * NanosPerSecond)});
  struct Case {
    std::vector<std::string> args;
    const char* says;
    const char* shows;  // the screen's start at the end, or nothing to look at
  };
  const std::vector<Case> cases = {
      {{"--replay", editor}, "after 172800000.000 ms", "Q "},
      {{"--replay", editor, "--time-limit", "60"}, "time limit reached after 60000.000 ms", "  "},
      {{"--replay", game}, "after 2000.000 ms", ""},
      {{"--replay", game, "--time-limit", "5"}, "time limit reached after 5000.000 ms", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--text", (dir / "s.txt").string()});
    test_support::DosrunResult r = test_support::RunDosrun(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (*c.shows != 0) {
      EXPECT_EQ(test_support::ReadText(dir / "s.txt").substr(0, 2), c.shows);
    }
  }
}

// A run whose standard input was the console replays reading it from the
// record's keys (here Ctrl+C ends the viewer at its read); one whose input
// was a file or a pipe reads what dosrun is given (here nothing: code 100).
TEST(Record, DosrunReplaysTheConsoleAsTheRunHadIt) {
  test_support::ScratchDir scratch(false, "pcsession");
  for (bool console : {true, false}) {
    SCOPED_TRACE(console ? "the console" : "a file");
    RecordEncoder e({"gyfview", std::string(ProgramsVersion()), {}, false, console});
    std::string bytes = e.Take();
    e.Add(RecordEvent::In(300'000'000, MachineInput::KeyPress(HostKey::Enter, ModNone)));
    e.Add(RecordEvent::In(500'000'000, MachineInput::Typed('a')));
    e.Add(RecordEvent::In(700'000'000, MachineInput::KeyPress(HostKey::C, ModCtrl)));
    e.Add(RecordEvent::EndAt(2 * NanosPerSecond, StopRun::Why::HostClosed));
    const std::string path = (scratch.path() / "view.rec").string();
    std::ofstream(path, std::ios::binary) << bytes + e.Take();
    test_support::DosrunResult r = test_support::RunDosrun({"--replay", path});
    EXPECT_EQ(r.exitCode, console ? 130 : 100) << r.err;
    EXPECT_NE(r.err.find(console ? "ended by a signal after 700" : "runtime error after 300"), std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace pc::session
