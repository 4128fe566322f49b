// gyfedit and gyfview driven through dosrun by the scripts in
// tests/fixtures/scripts, checked through their snapshots and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "tests/picture/fixture.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/screen_cells.h"
#include "tests/textui/harness.h"

using harness::Bytes;
using harness::ReadBytes;
using harness::ScratchDir;

namespace {

// What dosrun said on standard output and error together.
struct Ran {
  int exitCode = -1;
  std::string out;
};

// Runs dosrun quietly with the arguments.
Ran Dosrun(std::vector<std::string> args) {
  // The quiet switch goes in front of everything, since the program name and its own arguments
  // come last.
  args.insert(args.begin(), "-q");
  test_support::DosrunResult r = test_support::RunDosrun(args);
  // Both streams are joined, so one comparison with an empty string covers output and errors
  // alike.
  return Ran{r.exitCode, r.out + r.err};
}

std::string Script(const char* name) {
  return (std::filesystem::path(PC_FIXTURES) / "scripts" / name).string();
}

std::string Row(const Bytes& page, int row, int from, int to) { return test_support::RowText(page.data(), row, from, to); }
int Attr(const Bytes& page, int col, int row) { return test_support::CellAttr(page.data(), col, row); }

// What the tour leaves in the picture.
Bytes TourPicture() {
  PictureBuffer p;
  // Cells are addressed by column and row from 1. Every cell starts as a space with attribute 16,
  // black on blue, and the text and painted cells are laid over that.
  for (int x = 1; x <= 80; ++x) {
    for (int y = 1; y <= 25; ++y) p(x, y) = Cell{32, 16};
  }
  std::string hello = "Hello", world = ", world";
  // "Hello" takes columns 1 to 5 in white on blue; ", world" follows from column 6 in yellow on
  // blue.
  for (std::size_t i = 0; i < hello.size(); ++i) p(static_cast<int>(i) + 1, 1) = Cell{static_cast<Byte>(hello[i]), 0x1F};
  for (std::size_t i = 0; i < world.size(); ++i) p(static_cast<int>(i) + 6, 1) = Cell{static_cast<Byte>(world[i]), 0x1E};
  for (int x = 10; x <= 12; ++x) p(x, 5) = Cell{178, 0x1E};
  p(13, 5) = Cell{219, 0x1E};
  p(13, 2) = Cell{'!', 0x4E};
  return fixture::FileOf(p);
}

TEST(Dosrun, TheEditorTourTypesPaintsAndRunsEveryCommand) {
  // The bare file names read below are found in this directory, which dosrun is also given with
  // -C.
  ScratchDir dir;
  Ran r = Dosrun({"-C", dir.path().string(), "--script", Script("editor_tour.dos"), "--bin", "end.bin", "gyfedit"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "");

  Bytes about = ReadBytes("about.bin");
  EXPECT_EQ(Row(about, 8, 11, 67), AboutLines[0]);
  EXPECT_EQ(Row(about, 13, 11, 67), AboutLines[5]);

  Bytes typed = ReadBytes("typed.bin");
  EXPECT_EQ(Row(typed, 1, 1, 12), "Hello, world");
  EXPECT_EQ(Attr(typed, 1, 1), 0x1F);
  EXPECT_EQ(Attr(typed, 6, 1), 0x1E);

  Bytes help = ReadBytes("help.bin");
  for (int i = 0; i < 14; ++i) EXPECT_EQ(Row(help, 4 + i, 5, 58), HelpLines[i]) << i;

  Bytes status = ReadBytes("status.bin");
  // The colour in force is 0x1E, which is 30. The window is colour 4 with text in 14, hence 0x4E
  // on the next line.
  EXPECT_EQ(Row(status, 4, 5, 7), "30 ");
  EXPECT_EQ(Attr(status, 5, 4), 0x4E);

  Bytes refused = ReadBytes("refused.bin");
  // Columns 13 to 55 are 43 cells, the exact length of the message.
  EXPECT_EQ(Row(refused, 12, 13, 55), NameErrorMessage);

  // 4000 zero bytes are 80 * 25 cells of two bytes, with both character and attribute 0, unlike
  // the spaces with attribute 16 in the picture.
  EXPECT_EQ(ReadBytes("cleared.bin"), Bytes(4000, 0));

  Bytes picture = TourPicture();
  EXPECT_EQ(ReadBytes("tour.gyf"), picture);
  EXPECT_EQ(ReadBytes("reopened.bin"), picture);
  EXPECT_EQ(ReadBytes("end.bin"), picture);  // F10 leaves the picture on the screen

  Bytes text = ReadBytes("tour.txt");
  // 25 rows of 80 characters plus CR and LF make 25 * 82 = 2050 bytes. Row r, column c is at (r -
  // 1) * 82 + c - 1, so the mark at column 13 of row 2 is at 82 + 12, and the final CR is at 24 *
  // 82 + 80 = 2048.
  ASSERT_EQ(text.size(), 2050u);
  EXPECT_EQ(std::string(text.begin(), text.begin() + 14), "Hello, world  ");
  EXPECT_EQ(text[82 + 12], '!');
  EXPECT_EQ(text[4 * 82 + 9], 178);
  EXPECT_EQ(text[4 * 82 + 12], 219);
  EXPECT_EQ(text[2048], 13);
  EXPECT_EQ(text[2049], 10);
  // An empty name with the extension added would have left a file of this name.
  EXPECT_FALSE(std::filesystem::exists(".gyf"));
}

TEST(Dosrun, TheViewerShowsAPictureByArgumentAndByPrompt) {
  ScratchDir dir;
  harness::WriteBytes("tour.gyf", fixture::Colours());
  Ran byArg = Dosrun({"-C", dir.path().string(), "--script", Script("viewer_key.dos"), "--bin", "arg.bin", "gyfview",
                      "tour.gyf"});
  EXPECT_EQ(byArg.exitCode, 0) << byArg.out;
  // The file has the layout of screen memory, so the snapshot must match it byte for byte.
  EXPECT_EQ(ReadBytes("arg.bin"), fixture::Colours());

  Ran byPrompt = Dosrun({"-C", dir.path().string(), "--script", Script("viewer_prompt.dos"), "--bin", "prompt_end.bin",
                         "gyfview"});
  EXPECT_EQ(byPrompt.exitCode, 0) << byPrompt.out;
  Bytes prompt = ReadBytes("prompt.bin");
  EXPECT_NE(Row(prompt, 10, 8, 72).find(" Glyphomatics Viewer v1 "), std::string::npos);
  EXPECT_EQ(Attr(prompt, 11, 11), 0x30);
  EXPECT_EQ(ReadBytes("prompt_end.bin"), fixture::Colours());

  Ran missing = Dosrun({"-C", dir.path().string(), "-e", "key Space", "gyfview", "none.gyf"});
  // The exit code equals the runtime error number. The rfind from position 0 only tests how the
  // output begins, since the address that follows is not fixed here.
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out.rfind("Runtime error 002 at ", 0), 0u) << missing.out;

  // One byte short of the 4000 a picture needs, so the read fails although the file opens.
  harness::WriteBytes("short.gyf", Bytes(3999, 1));
  Ran shortFile = Dosrun({"-C", dir.path().string(), "-e", "key Space", "gyfview", "short.gyf"});
  EXPECT_EQ(shortFile.exitCode, 100);
  EXPECT_EQ(shortFile.out.rfind("Runtime error 100 at ", 0), 0u) << shortFile.out;
}

}  // namespace
