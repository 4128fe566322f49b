// gyfconv as a user runs it: files and the standard streams, a folder of
// mixed art at once, --info, exit codes, no partial output, and PNGs that
// are what dosrun shows of the same picture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "tests/gyfconv/picture_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/dosrun_child.h"
#include "tests/support/files.h"
#include "tests/support/png_read.h"
#include "tests/support/scratch_dir.h"
#include "tools/gyfconv/convert.h"

namespace {

using namespace gyfconv;
namespace fs = std::filesystem;
using gyfconv::testing::Bytes;
using gyfconv::testing::EveryCell;
using gyfconv::testing::Text;
using test_support::ChildResult;
using test_support::ReadRgbPng;
using test_support::ReadText;
using test_support::RgbImage;
using test_support::WriteText;

// Each test gets a scratch folder of its own, and both child programs run with it as their current
// folder. That is why the tests pass bare relative names and can compare whole messages: the
// folder's path does not appear in the expected text.
class Gyfconv : public ::testing::Test {
 protected:
  // Runs gyfconv in the test's folder, `input` its standard input.
  ChildResult Convert(const std::vector<std::string>& args, const std::string& input = "") {
    // The input goes into a second scratch folder, not into dir_, so that it neither shows up in
    // Listing nor shares a folder with the outputs. The local must live until RunChild has
    // returned, since the child reads from the file in it.
    test_support::ScratchDir stdinDir(false, "gyfconv-stdin");
    WriteText(stdinDir.path() / "in", input);
    return test_support::RunChild(GYFCONV_PATH, args, dir_, stdinDir.path() / "in");
  }
  ChildResult Dosrun(const std::vector<std::string>& args) { return test_support::RunDosrun(args, dir_); }
  // The names in a folder of the test's, sorted.
  std::vector<std::string> Listing(const fs::path& sub = {}) const {
    // directory_iterator gives entries in no fixed order, so the names are sorted before they are
    // compared with a literal list. It does not descend into subfolders; their names are listed
    // like those of files.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / sub)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Builds a file through the converter's own library, without a child process, and drops the
  // notes. No record is passed in, yet a Bin file made this way still ends in a SAUCE record,
  // which the cut.bin case relies on.
  static std::string Made(Format format, const TextPicture& picture, ConvertOptions options = {}) {
    Notes notes;
    return Text(Encode(format, picture, std::nullopt, options, notes));
  }
  std::string Page() const { return Text(PageBytes(EveryCell())); }

  // scratch_ must stay declared before dir_: members are initialised in the order of their
  // declaration, and dir_ is a reference to the path scratch_ holds.
  test_support::ScratchDir scratch_{false, "gyfconv_test"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(Gyfconv, FilesAndTheStandardStreams) {
  WriteText(dir_ / "pic.gyf", Page());
  ChildResult o = Convert({"pic.gyf", "pic.ans", "--title", "Café", "--date", "20240229"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.err.find("gyfconv: pic.gyf: note: 40 cells hold 09h, 0Ah, 0Dh, 1Ah or 1Bh"), std::string::npos) << o.err;

  // Reads back the file just written, so the title and date have to survive both the encoding and
  // the decoding, the accented letter included.
  o = Convert({"--info", "pic.ans"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  for (const char* line : {"format:    ansi\n", "  title      Café\n", "  date       20240229\n",
                           "  type       Character (1), file type 1 (ANSi)\n", "  tinfo      80 25 0 0\n",
                           "picture:   80x25 cells, bit 7 blink\n"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << o.out;
  }

  // The standard streams need their formats named.
  o = Convert({"--from", "ansi", "-", "--to", "utf8", "--colour", "16", "-"}, ReadText(dir_ / "pic.ans"));
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // The colour sequence is 10 bytes, then come one cell shown as a space and the next escape, 12
  // in all. The second escape follows at once because the colours change after the first cell.
  EXPECT_EQ(o.out.substr(0, 12), "\x1b[0;30;40m \x1b");
  // One line end for each of the 25 rows, the last row included.
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 25);
  // A dash has no extension to tell the format by, so this is refused as a usage error, with exit
  // code 2.
  o = Convert({"-", "x.gyf"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err, "gyfconv: give --from for the standard stream\n");
}

TEST_F(Gyfconv, AFolderOfArtAtOnce) {
  fs::create_directories(dir_ / "art");
  TextPicture wide(160, 30);
  // A marker to show which width was used. At 160 columns it is cell 2 * 160 + 3 = 323 of the
  // file; read at 80 columns, the same cell would land in row 4 instead of row 2.
  wide.At(3, 2) = {'W', 0x1E};
  WriteText(dir_ / "art" / "wide.bin", Text(PageBytes(wide)));  // no record: 160 columns by its size
  WriteText(dir_ / "art" / "boxes.xb", Made(Format::XBin, EveryCell()));
  // Bold yellow on blue is attribute 1Eh: background 1 in the high half, and 3 + 8 = 14 in the low
  // half for the bright yellow. The text fills two rows, so padding starts at row 3.
  WriteText(dir_ / "art" / "short.ans", "\x1b[1;33;44mhello\r\n\x1b[0mworld");
  // The sequence starts at byte 2, after the two letters, and lacks its final letter. The input
  // still counts as converted, with a note.
  WriteText(dir_ / "art" / "broken.ans", "ok\x1b[1;3");
  WriteText(dir_ / "art" / "notes.doc", "?");
  const ChildResult o = Convert({"-o", "out", "--crop", "--pad", "art/wide.bin", "art/boxes.xb", "art/short.ans",
                             "art/broken.ans", "art/notes.doc"});
  EXPECT_EQ(o.exitCode, 2) << o.err;  // the worst of the failures: an extension of no format
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"boxes.gyf", "broken.gyf", "short.gyf", "wide.gyf"}));
  // The whole of the error output is compared, so the order of the notes counts too: they follow
  // the order of the inputs. For wide.bin, 160 * 30 - 80 * 25 = 2800 cells are left out, and the
  // marker is not among them.
  EXPECT_EQ(o.err,
            "gyfconv: art/wide.bin: note: no SAUCE record gives its width: read at 160 columns, which its size fits "
            "as it fits 80 (--width 80 reads it at 80)\n"
            "gyfconv: art/wide.bin: note: cut to columns 1-80 and rows 1-25 of its 160x30: 2800 cells left out, 0 of "
            "them not black\n"
            "gyfconv: art/short.ans: note: padded rows 3-25 with blanks\n"
            "gyfconv: art/broken.ans: note: the text ends inside the escape sequence at byte 2, which never ends: what "
            "stands before it is converted\n"
            "gyfconv: art/broken.ans: note: padded rows 2-25 with blanks\n"
            "gyfconv: art/notes.doc: its extension names no format gyfconv reads: give --from (formats: gyf, bin, "
            "xbin (.xb), ansi (.ans .asc .diz .nfo), utf8 (.txt), png, adf, idf, tnd, pcb)\n"
            "gyfconv: 4 of 5 converted into out\n");
  EXPECT_EQ(ReadText(dir_ / "out" / "boxes.gyf"), Page());
  const std::string wideGyf = ReadText(dir_ / "out" / "wide.gyf");
  ASSERT_EQ(wideGyf.size(), 4000u);
  // Row 2, column 3 of the cropped page, at two bytes a cell: byte 326. Finding the marker here
  // shows that each 160-column row was cut, not wrapped.
  EXPECT_EQ(wideGyf.substr((2 * 80 + 3) * 2, 2), "W\x1E");
  // The literal is split because a hex escape takes in as many hex digits as follow it: unsplit,
  // the second letter e would be read as part of the first 1E.
  EXPECT_EQ(ReadText(dir_ / "out" / "short.gyf").substr(0, 4), "h\x1E" "e\x1E");

  // One piece in several formats: the outputs that would share a name keep
  // their inputs' extensions, and that is said; the rest are named as ever.
  // One file name in two folders goes to the first, as cp would have it.
  fs::create_directories(dir_ / "more");
  // 4000 bytes make 12.5 rows at 160 columns, so only 80 fits and no note about the width is
  // expected, unlike for wide.bin.
  WriteText(dir_ / "art" / "short.bin", Page());
  WriteText(dir_ / "more" / "short.bin", Page());
  WriteText(dir_ / "more" / "short.xb", Made(Format::XBin, EveryCell()));
  // Four of the five inputs share the stem "short". Keeping the extension tells three of them
  // apart, but more/short.bin would still become short.bin.gyf, so it is left out and the batch
  // exits with 2. boxes.xb clashes with nothing and keeps its plain name.
  const ChildResult clash = Convert(
      {"-o", "out2", "art/short.ans", "art/short.bin", "art/boxes.xb", "more/short.bin", "more/short.xb"});
  EXPECT_EQ(clash.exitCode, 2);
  EXPECT_EQ(clash.err,
            "gyfconv: art/short.ans: note: written as out2/short.ans.gyf, keeping its extension: art/short.bin, "
            "more/short.bin, more/short.xb have the same stem\n"
            "gyfconv: art/short.ans: note: padded rows 3-25 with blanks\n"
            "gyfconv: art/short.bin: note: written as out2/short.bin.gyf, keeping its extension: art/short.ans, "
            "more/short.xb have the same stem\n"
            "gyfconv: more/short.bin: it would become out2/short.bin.gyf as art/short.bin does: not converted\n"
            "gyfconv: more/short.xb: note: written as out2/short.xb.gyf, keeping its extension: art/short.ans, "
            "art/short.bin, more/short.bin have the same stem\n"
            "gyfconv: 4 of 5 converted into out2\n");
  EXPECT_EQ(Listing("out2"), (std::vector<std::string>{"boxes.gyf", "short.ans.gyf", "short.bin.gyf", "short.xb.gyf"}));
  EXPECT_EQ(ReadText(dir_ / "out2" / "short.bin.gyf"), Page());
}

TEST_F(Gyfconv, WholePicturesOutOfEveryOutputButGyf) {
  // A tall piece whose record asks for 9-dot letters in the DOS aspect.
  TextPicture tall(80, 40);
  // The very last cell is marked, so a picture cut at row 25 or read at a wrong width cannot pass.
  // Attribute 1Fh is white on background 1, blue.
  tall.At(79, 39) = {'Z', 0x1F};
  Sauce record;
  record.dataType = SauceBinaryText;
  // For binary text, SAUCE keeps half the width in the file type: 40 means 80 columns. This
  // settles the width of a 6400-byte file that would otherwise fit 160 columns as well.
  record.fileType = 40;
  record.flags = SauceSpacing9 | SauceAspectDos;
  std::string bin = Text(PageBytes(tall));
  // The size is taken from the bare cells, 80 * 40 * 2 = 6400 bytes, before the record is
  // appended.
  record.fileSize = static_cast<std::uint32_t>(bin.size());
  WriteText(dir_ / "tall.bin", bin + Text(EncodeSauce(record)));
  WriteText(dir_ / "plain.bin", bin);  // 6400 bytes: 160 columns fit as well as 80
  // 160 * 31 = 4960 bytes are 31 rows of 80 columns but 15.5 rows of 160, so the wider reading is
  // ruled out.
  WriteText(dir_ / "odd.bin", bin.substr(0, 160 * 31));  // only 80 columns fit
  std::string screen;
  // 23 ended lines and one without a line end make 24 rows, one short of a full screen.
  for (int row = 0; row < 23; ++row) screen += "row\r\n";
  WriteText(dir_ / "screen.ans", screen + "last");  // 80x24
  struct Case {
    std::vector<std::string> args;
    int width, height;
  };
  // Expected sizes are columns times dots by rows times 16. The record's 9 dots give 80 * 9 = 720,
  // and its aspect stretches 640 lines by 27/20 to 864. The options override the record: 8 dots
  // give 640, and a square aspect leaves the height at 640. plain.bin has no record and is read as
  // 160 by 20 cells, or as 40 by 80 when --width says so.
  const Case pngs[] = {
      {{"tall.bin", "x.png"}, 720, 40 * 16 * 27 / 20},
      {{"tall.bin", "x.png", "--aspect", "square", "--dots", "8"}, 640, 640},
      {{"tall.bin", "x.png", "--aspect", "square", "--scale", "3"}, 720 * 3, 640 * 3},
      {{"plain.bin", "x.png"}, 1280, 320},
      {{"odd.bin", "x.png"}, 640, 31 * 16},
      {{"--width", "40", "plain.bin", "x.png"}, 320, 80 * 16},
      {{"screen.ans", "x.png"}, 640, 24 * 16},
  };
  for (const Case& c : pngs) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    const ChildResult o = Convert(c.args);
    // A failure here ends the test at once, because x.png is rewritten in each round and a later
    // check could otherwise read the picture of an earlier one.
    ASSERT_EQ(o.exitCode, 0) << o.err;
    const RgbImage image = ReadRgbPng((dir_ / "x.png").string());
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
  }
  // The last cell's blue paper reaches the image's bottom right corner.
  ASSERT_EQ(Convert({"tall.bin", "x.png"}).exitCode, 0);
  const RgbImage image = ReadRgbPng((dir_ / "x.png").string());
  EXPECT_EQ(image.At(image.width - 1, image.height - 1), pc::VgaPalette[1]);

  // The other formats keep the whole picture and the record's settings.
  for (const char* out : {"x.bin", "x.xb", "x.ans"}) {
    SCOPED_TRACE(out);
    ASSERT_EQ(Convert({"tall.bin", out}).exitCode, 0);
    const std::string file = ReadText(dir_ / out);
    Notes notes;
    // The output is decoded by the library and not compared as bytes, since each format stores the
    // cells in its own way. Equal cells then mean that nothing was cropped, moved or recoloured.
    const SaucedPicture back = Decode(*FormatOfPath(out), Bytes(file), std::nullopt, notes);
    EXPECT_EQ(back.picture.cells, tall.cells);
    ASSERT_TRUE(back.sauce);
    EXPECT_EQ(back.sauce->tinfo[0], 80);
    EXPECT_EQ(back.sauce->tinfo[1], 40);
    // The XBin output is left out because SAUCE defines the letter spacing and aspect flags for
    // ANSI and binary text, not for XBin.
    if (std::string(out) != "x.xb") {
      EXPECT_EQ(back.sauce->flags, SauceSpacing9 | SauceAspectDos);
    }
  }
  const ChildResult text = Convert({"tall.bin", "-", "--to", "utf8"});
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 40);

  // Into a .gyf, a smaller picture is padded without being asked.
  const ChildResult o = Convert({"screen.ans", "x.gyf"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.err, "gyfconv: screen.ans: note: padded rows 25 with blanks\n");
}

TEST_F(Gyfconv, TwentyFourBitColoursWhereTheOutputHoldsThem) {
  // The sequences ending in t set 24-bit colours, a first number of 0 for the background and 1 for
  // the foreground; 38;2 is the usual form for the foreground. DBh is the full block, so those two
  // cells show nothing but foreground. The reset before the final space has to clear the 24-bit
  // colours as well.
  WriteText(dir_ / "pablo.ans", "\x1b[0;10;20;200t\x1b[1;250;240;10t\xDB\x1b[38;2;1;2;3m\xDB\x1b[0m ");
  ASSERT_EQ(Convert({"pablo.ans", "x.png"}).exitCode, 0);
  const RgbImage png = ReadRgbPng((dir_ / "x.png").string());
  // Cells are 8 dots wide, so x = 3, 11 and 19 fall in cells 0, 1 and 2. The third is back to the
  // palette's black.
  EXPECT_EQ(png.At(3, 3), (pc::Rgb{250, 240, 10}));
  EXPECT_EQ(png.At(11, 3), (pc::Rgb{1, 2, 3}));
  EXPECT_EQ(png.At(19, 3), pc::VgaPalette[0]);
  const ChildResult text = Convert({"--colour", "24bit", "pablo.ans", "-", "--to", "utf8"});
  // The block hides the first cell's background in the PNG; here it can be seen that the
  // background was kept too.
  EXPECT_NE(text.out.find("38;2;250;240;10;48;2;10;20;200m"), std::string::npos) << text.out;
  EXPECT_EQ(text.err, "");
  const ChildResult info = Convert({"--info", "pablo.ans"});
  // Two cells and not three: the space after the reset counts as an ordinary one.
  EXPECT_NE(info.out.find("picture:   80x1 cells, bit 7 blink, 2 cells in 24-bit colours\n"), std::string::npos)
      << info.out;
  const ChildResult bin = Convert({"pablo.ans", "x.bin"});
  EXPECT_EQ(bin.err, "gyfconv: pablo.ans: note: 2 cells have 24-bit colours, which a bin output cannot carry: the nearest "
                     "of the 16 are written (PNG and --colour 24bit text keep them)\n");
}

TEST_F(Gyfconv, OptionsThatDoNothingAreSaidAndContradictionsRefused) {
  WriteText(dir_ / "pic.gyf", Page());
  // The text holds the marker a SAUCE record begins with, but the file is far shorter than a
  // record's 128 bytes. It must be read as plain art, without a complaint about a damaged record.
  WriteText(dir_ / "said.ans", "a line that says SAUCE00 in its text, and one more word");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  // An option without effect is a note and exit code 0; a contradiction or a bad value is exit
  // code 2. The dates try a month 13, all zeros, and 29 February in 2023 and in the leap year
  // 2024. x.doc is not in the folder, so its case also shows that the format is settled before the
  // file is opened.
  const Case cases[] = {
      {{"--title", "x", "pic.gyf", "x.png"}, 0,
       "gyfconv: note: --title does nothing: a png output has no SAUCE record\n"},
      {{"--colour", "16", "--crop", "pic.gyf", "x.bin"}, 0,
       "gyfconv: note: --colour does nothing: a bin output is no UTF-8 text\n"
       "gyfconv: note: --crop does nothing: a bin output keeps the whole picture\n"},
      {{"--scale", "2", "--line-ends", "pic.gyf", "x.gyf"}, 0,
       "gyfconv: note: --scale does nothing: a gyf output is no PNG\n"
       "gyfconv: note: --line-ends does nothing: a gyf output is no ANSI\n"},
      {{"--title", "x", "--no-sauce", "pic.gyf", "x.bin"}, 2, "gyfconv: --title and --no-sauce contradict each other\n"},
      {{"--comment", "x", "--no-comments", "pic.gyf", "x.bin"}, 2,
       "gyfconv: --comment and --no-comments contradict each other\n"},
      {{"--date", "20261399", "pic.gyf", "x.bin"}, 2, "gyfconv: --date takes a day as CCYYMMDD, not '20261399'\n"},
      {{"--date", "00000000", "pic.gyf", "x.bin"}, 2, "gyfconv: --date takes a day as CCYYMMDD, not '00000000'\n"},
      {{"--date", "20230229", "pic.gyf", "x.bin"}, 2, "gyfconv: --date takes a day as CCYYMMDD, not '20230229'\n"},
      {{"--date", "20240229", "pic.gyf", "x.bin"}, 0, ""},
      {{"--info", "x.doc"}, 2, "gyfconv: x.doc: its extension names no format: give --from"},
      {{"said.ans", "x.bin"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const ChildResult o = Convert(c.args);
    EXPECT_EQ(o.exitCode, c.code);
    // An empty expectation needs a branch of its own: the prefix comparison below would compare
    // two empty strings and pass whatever was printed.
    if (c.says.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_EQ(o.err.substr(0, c.says.size()), c.says);
    }
  }
  const ChildResult version = Convert({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix
  // and leaves the version itself open.
  EXPECT_EQ(version.out.rfind("gyfconv ", 0), 0u) << version.out;
}

TEST_F(Gyfconv, ThePicturesShowInGyfview) {
  // What gyfview puts on the screen is the converted picture, cell for cell.
  WriteText(dir_ / "pic.xb", Made(Format::XBin, EveryCell()));
  ASSERT_EQ(Convert({"pic.xb", "pic.gyf"}).exitCode, 0);
  // The picture goes from XBin to .gyf and through the viewer inside the emulated DOS; the screen
  // it leaves must equal the cells that EveryCell started from.
  const ChildResult o = Dosrun({"-q", "gyfview", "pic.gyf", "--bin", "screen.bin"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(ReadText(dir_ / "screen.bin"), Page());
}

TEST_F(Gyfconv, FailuresSayWhyAndLeaveNoFile) {
  // 10 << 20 bytes are the 10.0 MB that the message names, over the limit of 4.0.
  WriteText(dir_ / "big.ans", std::string(10 << 20, 'x'));
  std::string truncated = Made(Format::Bin, EveryCell());
  // The whole file is 4000 bytes of cells, one byte before the record and the record's 128, 4129
  // in all. Without the last 40 there are 4089, so 4089 - 4001 = 88 bytes of the record remain, as
  // the message must say.
  truncated.resize(truncated.size() - 40);
  WriteText(dir_ / "cut.bin", truncated);
  // 2400 characters without a line end wrap at column 80 into 30 rows, five more than a .gyf
  // holds.
  WriteText(dir_ / "tall.ans", std::string(80 * 30, 'x'));
  WriteText(dir_ / "pic.gyf", Page());
  fs::create_directories(dir_ / "locked");
  // Without write permission the folder can still be entered and listed, but no file can be
  // created in it.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  // In these cases 1 means that the input's content was refused, 2 that the command line was, and
  // 3 that a file could not be opened or written. The title is one character over its limit of 35.
  // pic.png does not exist, yet the answer is 2: the format is judged first.
  const Case cases[] = {
      {{"nothere.bin", "x.gyf"}, 3, "gyfconv: nothere.bin: cannot open it: No such file or directory\n"},
      {{"pic.gyf", "x.jpg"}, 2, "gyfconv: x.jpg: its extension names no format: give --to (formats: "},
      {{"pic.png", "x.gyf"}, 2, "gyfconv: pic.png: gyfconv writes PNG pictures but does not read them\n"},
      {{"big.ans", "x.gyf"}, 1, "gyfconv: big.ans: it is 10.0 MB: gyfconv reads pictures of at most 4.0 MB\n"},
      {{"cut.bin", "x.gyf"}, 1, "gyfconv: cut.bin: its SAUCE record at byte 4001 is cut short: 88 of its 128 bytes"},
      {{"tall.ans", "x.gyf"}, 1, "gyfconv: tall.ans: it is 80x30 cells and a .gyf 80x25: give --crop"},
      {{"--width", "0", "pic.gyf", "x.bin"}, 2, "gyfconv: --width takes a number from 1 to 65535, not '0'\n"},
      {{"--frob", "pic.gyf", "x.bin"}, 2, "gyfconv: unknown option --frob (see gyfconv --help)\n"},
      {{"--title", std::string(36, 't'), "pic.gyf", "x.bin"}, 2, "gyfconv: --title takes at most 35 characters\n"},
      {{"pic.gyf"}, 2, "gyfconv: give an input and an output"},
  };
  for (const Case& c : cases) {
    const ChildResult o = Convert(c.args);
    EXPECT_EQ(o.exitCode, c.code) << c.says;
    // Only the start is compared, so an expectation may stop before a long tail such as the list
    // of formats.
    EXPECT_EQ(o.err.substr(0, c.says.size()), c.says);
    EXPECT_FALSE(fs::exists(dir_ / "x.gyf"));
  }
  if (::geteuid() != 0) {  // root writes anywhere
    const ChildResult o = Convert({"pic.gyf", "locked/x.bin"});
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_EQ(o.err, "gyfconv: pic.gyf: cannot write locked/x.bin: Permission denied\n");
  }
  // A failed conversion leaves the file it would have replaced as it was,
  // and no temporary file beside it.
  WriteText(dir_ / "keep.gyf", "old");
  EXPECT_EQ(Convert({"cut.bin", "keep.gyf"}).exitCode, 1);
  EXPECT_EQ(ReadText(dir_ / "keep.gyf"), "old");
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
  // A leading dot is taken as the mark of a temporary file. Every name in the test's folder is
  // checked, so leftovers of the earlier cases count too.
  for (const std::string& name : Listing()) EXPECT_NE(name[0], '.') << name;
}

// Runs a command as another user (util-linux).
constexpr const char* Setpriv = "/usr/bin/setpriv";

TEST_F(Gyfconv, NoOutputDestroysAnInput) {
  // Each case starts from the same files; none of them may change, and a
  // refused batch makes no folder.
  const std::string tall = Text(PageBytes(TextPicture(80, 40)));
  // Files are written first and made read-only afterwards. The hard link and the symbolic link
  // give pic.gyf two more names, so a check that compared only the paths as typed would miss that
  // they are one file.
  const auto setUp = [&] {
    for (const char* sub : {"art", "a", "b", "ro"}) fs::create_directories(dir_ / sub);
    WriteText(dir_ / "art" / "tall.bin", tall);
    WriteText(dir_ / "pic.gyf", Page());
    fs::create_hard_link(dir_ / "pic.gyf", dir_ / "hard.gyf");
    fs::create_symlink("pic.gyf", dir_ / "soft.gyf");
    for (const fs::path& kept : {dir_ / "keep.gyf", dir_ / "ro" / "pic.gyf"}) {
      WriteText(kept, "old");
      fs::permissions(kept, fs::perms(0444));
    }
    WriteText(dir_ / "a" / "x.gyf", Page());
    // Open to the ordinary user the read-only cases run as under root.
    for (const char* sub : {".", "art", "a", "b", "ro"}) fs::permissions(dir_ / sub, fs::perms(0755));
    WriteText(dir_ / "b" / "x.gyf", Page());
  };
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
    bool ordinaryUser = false;  // run as one: root may write a read-only file, as cp lets it
    bool picOnStdin = false;
  };
  // The batch cases name a harmless input first and the clashing one second: the whole batch must
  // be refused before anything is written. For soft.gyf, the output folder "." leads back to the
  // link itself.
  const Case cases[] = {
      {{"--crop", "--to", "bin", "art/tall.bin", "art/tall.bin"}, 2,
       "gyfconv: art/tall.bin is the same file as art/tall.bin: writing it would destroy the input\n"},
      {{"--to", "gyf", "pic.gyf", "hard.gyf"}, 2, "gyfconv: hard.gyf is the same file as pic.gyf: writing it would destroy the input\n"},
      {{"pic.gyf", "soft.gyf"}, 2, "gyfconv: soft.gyf is the same file as pic.gyf: writing it would destroy the input\n"},
      {{"--from", "gyf", "-", "pic.gyf"}, 2,
       "gyfconv: pic.gyf is the same file as the standard input: writing it would destroy the input\n", false, true},
      {{"-o", "art", "--to", "bin", "pic.gyf", "art/tall.bin"}, 2,
       "gyfconv: art/tall.bin: art/tall.bin is the same file as art/tall.bin: writing it would destroy the input\n"},
      {{"-o", ".", "a/x.gyf", "soft.gyf"}, 2,
       "gyfconv: soft.gyf: ./soft.gyf is the same file as soft.gyf: writing it would destroy the input\n"},
      {{"-o", "new", "pic.gyf", "-"}, 2, "gyfconv: -o takes files, not the standard input\n"},
      {{"pic.gyf", "keep.gyf"}, 3, "gyfconv: pic.gyf: cannot write keep.gyf: it is read-only (--force replaces it)\n",
       true},
      {{"-o", "ro", "pic.gyf"}, 3, "gyfconv: pic.gyf: cannot write ro/pic.gyf: it is read-only (--force replaces it)\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // The folder is emptied before each case, because making the links again would fail if their
    // names were still there. Its path stays the same, so dir_ remains valid. The read-only files
    // do not hinder this: removing a file needs write permission on its folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setUp();
    ChildResult o;
    if (c.ordinaryUser && ::geteuid() == 0) {
      // Under root without setpriv the case cannot be run as intended, so it is skipped.
      if (!fs::exists(Setpriv)) continue;
      // The files were made by root, so user and group 65534 meet them as a stranger would.
      // Clearing the supplementary groups keeps root's group memberships from granting more.
      std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", GYFCONV_PATH};
      args.insert(args.end(), c.args.begin(), c.args.end());
      o = test_support::RunChild(Setpriv, args, dir_);
    } else {
      // Convert would feed a copy from another folder, which is a different file. Here pic.gyf
      // itself has to be the standard input for the check to recognise it.
      o = c.picOnStdin ? test_support::RunChild(GYFCONV_PATH, c.args, dir_, dir_ / "pic.gyf") : Convert(c.args);
    }
    EXPECT_EQ(o.exitCode, c.code);
    EXPECT_EQ(o.err.substr(0, c.says.size()), c.says);
    EXPECT_EQ(ReadText(dir_ / "art" / "tall.bin"), tall);
    EXPECT_EQ(ReadText(dir_ / "pic.gyf"), Page());
    EXPECT_EQ(ReadText(dir_ / "keep.gyf"), "old");
    EXPECT_EQ(ReadText(dir_ / "ro" / "pic.gyf"), "old");
    // The refused -o new case must not have created its folder.
    EXPECT_FALSE(fs::exists(dir_ / "new"));
    EXPECT_EQ(Listing("a"), std::vector<std::string>{"x.gyf"});
  }
  // Replacing a read-only file is the user's own choice.
  const ChildResult forced = Convert({"--force", "pic.gyf", "keep.gyf"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(ReadText(dir_ / "keep.gyf"), Page());
  EXPECT_EQ(fs::status(dir_ / "keep.gyf").permissions(), fs::perms(0444));
}

TEST_F(Gyfconv, OutputIsAnOrdinaryFileReplacedWhole) {
  WriteText(dir_ / "pic.gyf", Page());
  // Longer than the 4000 bytes that replace it: if the file were overwritten in place without
  // being shortened, 5000 old bytes would remain at the end.
  WriteText(dir_ / "out.bin", std::string(9000, 'z'));
  ASSERT_EQ(Convert({"--no-sauce", "pic.gyf", "out.bin"}).exitCode, 0);
  EXPECT_EQ(ReadText(dir_ / "out.bin"), Page());
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "out.bin").c_str(), &info), 0);
  // umask can only be read by setting it, so it is set to 0 and put back at once. The child
  // inherits the mask: with 022, the file must have mode 0644, not the private mode a temporary
  // file usually gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

  // An existing file keeps its permissions; through a link, the file it leads
  // to is replaced and the link stays; a pipe takes the bytes as they come.
  fs::permissions(dir_ / "out.bin", fs::perms(0600));
  // The target is relative to the link's own folder, so link.bin leads to out.bin beside it.
  fs::create_symlink("out.bin", dir_ / "link.bin");
  WriteText(dir_ / "out.bin", "old");
  ASSERT_EQ(Convert({"--no-sauce", "pic.gyf", "link.bin"}).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
  EXPECT_EQ(ReadText(dir_ / "out.bin"), Page());
  EXPECT_EQ(fs::status(dir_ / "out.bin").permissions(), fs::perms(0600));
  // A link that leads nowhere is refused, as cp refuses it, and stays.
  fs::create_symlink("gone/nowhere.bin", dir_ / "dangling.bin");
  // A link to itself can never be resolved, so the system gives another error than for a missing
  // target.
  fs::create_symlink("loop.bin", dir_ / "loop.bin");
  for (const char* link : {"dangling.bin", "loop.bin"}) {
    SCOPED_TRACE(link);
    const ChildResult o = Convert({"pic.gyf", link});
    EXPECT_EQ(o.exitCode, 3);
    EXPECT_EQ(o.err, std::string("gyfconv: pic.gyf: cannot write ") + link + ": " +
                         (link == std::string("dangling.bin") ? "not writing through dangling symlink"
                                                              : "Too many levels of symbolic links") + "\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / link));
  }
  fs::create_directories(dir_ / "links");
  fs::create_symlink("../gone/pic.bin", dir_ / "links" / "pic.bin");
  // Outputs of a batch follow the same rule about links as a single one. With -q, the error and
  // the final count are still printed.
  const ChildResult batch = Convert({"-q", "-o", "links", "--to", "bin", "pic.gyf"});
  EXPECT_EQ(batch.exitCode, 3);
  EXPECT_EQ(batch.err, "gyfconv: pic.gyf: cannot write links/pic.bin: not writing through dangling symlink\n"
                       "gyfconv: 0 of 1 converted into links\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "pic.bin"));
  ASSERT_EQ(::mkfifo((dir_ / "pipe.gyf").c_str(), 0600), 0);
  // Opening a pipe for reading blocks until a writer opens it, so the reader must wait on a thread
  // of its own while gyfconv runs.
  std::future<std::string> piped = std::async(std::launch::async, [&] { return ReadText(dir_ / "pipe.gyf"); });
  const int converted = Convert({"pic.gyf", "pipe.gyf"}).exitCode;
  // If gyfconv failed before opening the pipe, the reader would wait for ever, and so would get()
  // or the future's destructor. Opening and closing the write end gives it an end of file.
  // O_NONBLOCK keeps this open from blocking when no reader is left. For the same reason the exit
  // code is checked only afterwards.
  if (converted != 0) ::close(::open((dir_ / "pipe.gyf").c_str(), O_WRONLY | O_NONBLOCK));  // the reader ends
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(piped.get(), Page());
  // The pipe must not have been replaced by an ordinary file, as the earlier outputs may be.
  EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.gyf"));
}

TEST_F(Gyfconv, PngIsWhatDosrunShows) {
  // The emulated DOS reaches no file outside its current folder.
  fs::copy_file(PC_FIXTURES "/colours.gyf", dir_ / "colours.gyf");
  ASSERT_EQ(Dosrun({"-q", "gyfview", "colours.gyf", "--png", "dosrun.png"}).exitCode, 0);
  ASSERT_EQ(Convert({"colours.gyf", "ours.png", "-q"}).exitCode, 0);
  const RgbImage theirs = ReadRgbPng((dir_ / "dosrun.png").string());
  const RgbImage ours = ReadRgbPng((dir_ / "ours.png").string());
  // 80 columns of 8 dots by 25 rows of 16. The size is fixed here as well, so the comparison below
  // is not between two pictures of equally wrong size.
  ASSERT_EQ(ours.width, 640);
  ASSERT_EQ(ours.height, 400);
  EXPECT_TRUE(ours.rgb == theirs.rgb);

  // 9-dot cells, and bit 7 as blink's off phase or as a bright background.
  WriteText(dir_ / "blink.gyf", std::string("X\x9E") + std::string(3998, '\0'));
  // Attribute 9Eh has bit 7 set, background 1 and foreground 14. As blink, the letter is yellow on
  // blue and vanishes in the off phase; with --ice, bit 7 joins the background, which becomes
  // colour 9.
  ASSERT_EQ(Convert({"blink.gyf", "nine.png", "--dots", "9", "-q"}).exitCode, 0);
  EXPECT_EQ(ReadRgbPng((dir_ / "nine.png").string()).width, 720);
  ASSERT_EQ(Convert({"blink.gyf", "off.png", "--blink-off", "-q"}).exitCode, 0);
  ASSERT_EQ(Convert({"blink.gyf", "ice.png", "--ice", "-q"}).exitCode, 0);
  const RgbImage off = ReadRgbPng((dir_ / "off.png").string());
  const RgbImage ice = ReadRgbPng((dir_ / "ice.png").string());
  // Counts the dots in the letter's colour within the first cell, 8 by 16, the only one that is
  // not black on black.
  int offInk = 0, iceInk = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      offInk += off.At(x, y) == pc::VgaPalette[14];
      iceInk += ice.At(x, y) == pc::VgaPalette[14];
      EXPECT_NE(ice.At(x, y), pc::VgaPalette[1]);  // the background is light blue, not blue
    }
  }
  EXPECT_EQ(offInk, 0);
  // A loose lower bound: the letter has to be drawn, but the test does not depend on the exact
  // shape of the font.
  EXPECT_GT(iceInk, 10);
}

}  // namespace
