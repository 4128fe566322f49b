// The picture: its memory order, the picture file and text export byte for
// byte, the file errors, clearing, and the repaint.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "picture/picture.h"
#include "platform/crt.h"
#include "platform/runtime.h"
#include "tests/picture/fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/textui/harness.h"

using harness::Bytes;
using harness::ReadBytes;
using harness::RunOnHost;
using harness::ScratchDir;
using harness::WriteBytes;

namespace {

// Checks the picture's memory layout and drives its file, clearing and repaint functions on a test
// host, comparing the outcome byte by byte. Memory runs down the columns while files and the
// screen run along the rows, so the tests go through fixture::Load and fixture::FileOf to cross
// between the two. Most operations work on the global Picture, which each test fills before it
// uses it. Calls run inside RunOnHost and leave their results in captured variables, which are
// checked once the run is over.
TEST(PictureLayout, ColumnsFollowEachOtherInMemory) {
  PictureBuffer p{};
  const Byte* base = reinterpret_cast<const Byte*>(&p);
  EXPECT_EQ(reinterpret_cast<const Byte*>(&p(1, 2)) - base, 2);
  // One column is 25 cells of 2 bytes, so the next column starts 50 bytes on.
  EXPECT_EQ(reinterpret_cast<const Byte*>(&p(2, 1)) - base, 50);
  // The last attribute is the last byte of the picture: (79 * 25 + 24) * 2 + 1 = 3999.
  EXPECT_EQ(reinterpret_cast<const Byte*>(&p(80, 25).Attr) - base, 3999);
  EXPECT_EQ(offsetof(Cell, Ch), 0u);
  EXPECT_EQ(offsetof(Cell, Attr), 1u);
}

TEST(Fixture, TheCommittedFileIsTheOneTheTestsBuild) {
  // A script writes the committed file and C++ code builds the same bytes; this fails if one is
  // changed without the other.
  EXPECT_EQ(ReadBytes(fixture::FixturePath("colours.gyf")), fixture::Colours());
}

TEST(PictureFile, WritesTheCellsRowByRowCharacterThenAttribute) {
  ScratchDir dir;
  Bytes file = fixture::Colours();
  // Starts at a failure value, so the 0 checked below has to come from the call.
  Word code = 1;
  auto run = RunOnHost([&] {
    fixture::Load(Picture, file);
    code = WritePictureFile("out.gyf");
  });
  EXPECT_EQ(run.result.why, pc::StopRun::Why::Halt);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes("out.gyf"), file);
}

TEST(PictureFile, SavingReplacesAnExistingFile) {
  ScratchDir dir;
  // The old file is longer than a picture, so a save that only wrote over its start would leave
  // 1000 bytes of x.
  WriteBytes("old.gyf", Bytes(5000, 'x'));
  RunOnHost([] {
    fixture::Load(Picture, Bytes(4000, 7));
    WritePictureFile("old.gyf");
  });
  EXPECT_EQ(ReadBytes("old.gyf"), Bytes(4000, 7));
}

TEST(PictureFile, ReadsTheFirst4000BytesAndIgnoresTheRest) {
  ScratchDir dir;
  Bytes file = fixture::Colours();
  WriteBytes("exact.gyf", file);
  Bytes longer = file;
  // The 100 extra bytes have a value of their own and would show if they reached a cell.
  longer.resize(4100, 0xEE);
  WriteBytes("longer.gyf", longer);
  Bytes exact, fromLonger;
  RunOnHost([&] {
    ReadPictureFile("exact.gyf");
    exact = fixture::FileOf(Picture);
    // Cleared between the reads, so the second cannot pass on cells left by the first.
    Picture = PictureBuffer{};
    ReadPictureFile("longer.gyf");
    fromLonger = fixture::FileOf(Picture);
  });
  EXPECT_EQ(exact, file);
  EXPECT_EQ(fromLonger, file);
}

// One way to fail: prepare sets up the files outside the host, operation runs on it, and code is
// the runtime error it must end with.
struct FailureCase {
  const char* name;
  std::function<void()> prepare;
  std::function<void()> operation;
  int code;
  std::uint64_t diskBytes = 0;  // a disk full beyond this many bytes of a file; 0 none
};

// With the I/O check on, as the viewer runs, a failure ends the program with
// the runtime's report and the error code.
TEST(PictureFile, FailuresEndTheProgramWithTheRuntimeErrorCode) {
  // The short file lacks one byte of the 4000 a picture needs. The disk limits lie below what is
  // written, 2048 against 4000 bytes and 1024 against 2050, so both writes break off part way.
  const FailureCase cases[] = {
      {"missing file", [] {}, [] { ReadPictureFile("none.gyf"); }, 2},
      {"missing path", [] {}, [] { ReadPictureFile("nodir/pic.gyf"); }, 3},
      {"read-only file", [] { WriteBytes("ro.gyf", Bytes(4000, 1)); harness::MakeReadOnly("ro.gyf"); },
       [] { ReadPictureFile("ro.gyf"); }, 5},
      {"short file", [] { WriteBytes("short.gyf", Bytes(3999, 1)); }, [] { ReadPictureFile("short.gyf"); }, 100},
      {"empty file", [] { WriteBytes("empty.gyf", {}); }, [] { ReadPictureFile("empty.gyf"); }, 100},
      {"save over a read-only file", [] { WriteBytes("ro.gyf", Bytes(4000, 1)); harness::MakeReadOnly("ro.gyf"); },
       [] { WritePictureFile("ro.gyf"); }, 5},
      {"save into a missing directory", [] {}, [] { WritePictureFile("nodir/x.gyf"); }, 3},
      {"save on a full disk", [] {}, [] { WritePictureFile("full.gyf"); }, 101, 2048},
      {"export on a full disk", [] {}, [] { WriteTextFile("full.txt"); }, 101, 1024},
  };
  for (const FailureCase& c : cases) {
    // A new folder for each case, as some use the same file name.
    ScratchDir dir;
    c.prepare();
    bool returned = false;
    std::optional<test_support::FileSizeLimit> full;
    // The limit starts after prepare, so it cannot spoil the files the case needs.
    if (c.diskBytes != 0) full.emplace(c.diskBytes);
    auto run = RunOnHost([&] {
      c.operation();
      // Reached only if the operation comes back; a runtime error leaves the body before this
      // line.
      returned = true;
    });
    full.reset();
    EXPECT_FALSE(returned) << c.name;
    EXPECT_EQ(run.result.why, pc::StopRun::Why::RuntimeError) << c.name;
    EXPECT_EQ(run.result.exitCode, c.code) << c.name;
    char head[32];
    // The code is padded to three digits, so 2 is looked for as 002, and the report must begin
    // with this text.
    std::snprintf(head, sizeof head, "Runtime error %03d at ", c.code);
    EXPECT_EQ(run.result.report.rfind(head, 0), 0u) << c.name << ": " << run.result.report;
  }
}

// With the I/O check off, as the editor runs them, the same failures come
// back as codes, the file is closed, and nothing is left pending.
TEST(PictureFile, WithoutTheIOCheckFailuresComeBackAsCodes) {
  ScratchDir dir;
  WriteBytes("short.gyf", Bytes(3999, 9));
  // Each variable starts at a value its check would reject, so a call that never ran cannot pass.
  Word missing = 0, shortRead = 0, full = 0, pending = 1, after = 1;
  PictureBuffer target{};
  Bytes good = fixture::Colours();
  WriteBytes("good.gyf", good);
  RunOnHost([&] {
    SetIOCheck(false);
    missing = ReadPictureFileInto("none.gyf", target);
    shortRead = ReadPictureFileInto("short.gyf", target);
    {
      // The inner block ends the limit right after this one write; the later calls run without it.
      test_support::FileSizeLimit disk(2048);
      full = WritePictureFile("full.gyf");
    }
    // The functions have already taken the error code they return, so a further IOResult finds 0.
    pending = IOResult();
    // Twenty failures in a row leave no file open behind them.
    for (int i = 0; i < 20; ++i) ReadPictureFileInto("short.gyf", target);
    after = ReadPictureFileInto("good.gyf", target);
  });
  EXPECT_EQ(missing, 2);
  EXPECT_EQ(shortRead, 100);
  EXPECT_EQ(full, 101);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(fixture::FileOf(target), good);
}

TEST(TextExport, TwentyFiveLinesOfEightyCharactersEachEndedByCrLf) {
  ScratchDir dir;
  Bytes file = fixture::Colours();
  RunOnHost([&] {
    fixture::Load(Picture, file);
    WriteTextFile("out.txt");
  });
  Bytes expected;
  for (int y = 0; y < 25; ++y) {
    // Characters sit at the even offsets; the attributes between them are not exported.
    for (int x = 0; x < 80; ++x) expected.push_back(file[static_cast<std::size_t>((y * 80 + x) * 2)]);
    expected.push_back(13);
    expected.push_back(10);
  }
  Bytes got = ReadBytes("out.txt");
  // 25 lines of 80 characters and 2 line-end bytes: 25 * 82 = 2050.
  EXPECT_EQ(got.size(), 2050u);
  EXPECT_EQ(got, expected);
}

TEST(ClearPicture, BlackScreenAndFilesOfZeros) {
  ScratchDir dir;
  int x = 0, y = 0, attr = 0;
  RunOnHost([&] {
    fixture::Load(Picture, fixture::Colours());
    // A cursor and colour away from the usual start make it visible if clearing moves or resets
    // them.
    GotoXY(33, 12);
    TextAttr = 0x5E;
    ClearPicture();
    x = WhereX();
    y = WhereY();
    attr = TextAttr;
    WritePictureFile("zero.gyf");
    WriteTextFile("zero.txt");
  });
  // Cleared cells are character 0 with attribute 0, not spaces in the current colour.
  EXPECT_EQ(harness::ScreenBytes(), Bytes(4000, 0));
  EXPECT_EQ(x, 33);
  EXPECT_EQ(y, 12);
  EXPECT_EQ(attr, 0x5E);
  EXPECT_EQ(ReadBytes("zero.gyf"), Bytes(4000, 0));
  Bytes text;
  for (int row = 0; row < 25; ++row) {
    // The export writes the zero characters as they are and does not turn them into spaces.
    text.insert(text.end(), 80, 0);
    text.push_back(13);
    text.push_back(10);
  }
  EXPECT_EQ(ReadBytes("zero.txt"), text);
}

// The repaint shows every cell as it is stored: all attributes, the
// bottom-right cell, and the control codes as glyphs, with no bell, no
// scrolling, and the cursor and colours back as they were.
TEST(RepaintPicture, ShowsEveryCellExactlyAndLeavesCursorAndColours) {
  struct Start {
    int x, y, attr;
  };
  // The two corners and a middle cell; at (80, 25) ordinary output would scroll the screen.
  for (Start start : {Start{1, 1, 0x07}, Start{80, 25, 0x1F}, Start{41, 13, 0xCE}}) {
    int x = 0, y = 0, attr = 0;
    auto run = RunOnHost([&] {
      fixture::Load(Picture, fixture::Colours());
      GotoXY(static_cast<Byte>(start.x), static_cast<Byte>(start.y));
      TextAttr = static_cast<Byte>(start.attr);
      RepaintPicture();
      x = WhereX();
      y = WhereY();
      attr = TextAttr;
    });
    EXPECT_EQ(harness::ScreenBytes(), fixture::Colours()) << start.x;
    EXPECT_EQ(run.bells, 0u);
    EXPECT_EQ(x, start.x);
    EXPECT_EQ(y, start.y);
    EXPECT_EQ(attr, start.attr);
  }
}

TEST(RepaintPicture, AControlCodeInTheBottomRightCellIsShownToo) {
  // Bell, backspace, line feed and carriage return, which ordinary output would obey instead of
  // showing.
  for (Byte code : {Byte{7}, Byte{8}, Byte{10}, Byte{13}}) {
    auto run = RunOnHost([&] {
      fixture::Load(Picture, fixture::Colours());
      // The fixture has a plain Z in this cell, so the control code is put in after loading.
      Picture(80, 25) = Cell{code, 0x2F};
      RepaintPicture();
    });
    Bytes expected = fixture::Colours();
    // The bottom-right cell is the last pair of the 4000 bytes.
    expected[3998] = code;
    expected[3999] = 0x2F;
    EXPECT_EQ(harness::ScreenBytes(), expected) << int(code);
    EXPECT_EQ(run.bells, 0u);
  }
}

}  // namespace
