// An outside renderer's view of what gyfconv writes: Debian's ansilove draws
// our BIN, XBin and ANSI files, and every cell must show the colours that
// our own PNG of the same picture shows. Cells are compared by the set of
// colours in them, since the two fonts differ in a few pixels of some glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <filesystem>

#include "tests/gyfconv/picture_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/png_read.h"
#include "tests/support/scratch_dir.h"
#include "tools/gyfconv/binary_formats.h"
#include "tools/gyfconv/convert.h"

namespace {

using namespace gyfconv;
using gyfconv::testing::AdfFile;
using gyfconv::testing::Bytes;
using gyfconv::testing::CodeFont;
using gyfconv::testing::IdfFile;
using gyfconv::testing::ShuffledPalette6;
using gyfconv::testing::EveryCell;
using gyfconv::testing::Text;
using test_support::ReadRgbPng;
using test_support::ReadText;
using test_support::RgbImage;
using test_support::WriteText;

constexpr const char* Ansilove = "/usr/bin/ansilove";

std::set<std::uint32_t> CellColours(const RgbImage& image, int col, int row, int cellWidth = 8, int cellHeight = 16) {
  std::set<std::uint32_t> colours;
  for (int y = row * cellHeight; y < row * cellHeight + cellHeight; ++y) {
    for (int x = col * cellWidth; x < col * cellWidth + cellWidth; ++x) colours.insert(image.At(x, y).Packed());
  }
  return colours;
}

// The cells of two renders of a whole piece whose colours differ, the first
// few reported.
int DifferingCells(const RgbImage& theirs, const RgbImage& ours, int cellWidth, int cellHeight = 16) {
  EXPECT_EQ(theirs.width, ours.width);
  EXPECT_EQ(theirs.height, ours.height);
  if (theirs.width != ours.width || theirs.height != ours.height) return -1;
  int differ = 0;
  for (int row = 0; row < ours.height / cellHeight; ++row) {
    for (int col = 0; col < ours.width / cellWidth; ++col) {
      if (CellColours(theirs, col, row, cellWidth, cellHeight) != CellColours(ours, col, row, cellWidth, cellHeight) &&
          ++differ <= 5) {
        ADD_FAILURE() << "cell " << col + 1 << "," << row + 1 << " differs";
      }
    }
  }
  return differ;
}

class Ansilove : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(::Ansilove)) << "ansilove is missing: scripts/setup installs it";
  }

  RgbImage Theirs(const std::string& file, const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", "-o", "theirs.png", file});
    const test_support::ChildResult o = test_support::RunChild(::Ansilove, args, dir_);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return ReadRgbPng((dir_ / "theirs.png").string());
  }

  RgbImage Ours(const TextPicture& picture) const {
    Notes notes;
    const std::vector<Byte> png = Encode(Format::Png, picture, std::nullopt, ConvertOptions{}, notes);
    WriteText(dir_ / "ours.png", Text(png));
    return ReadRgbPng((dir_ / "ours.png").string());
  }

  // Every cell's colours agree. ansilove's BIN renderer gives blinking cells
  // on black (80h-8Fh) a dark grey background, as iCE colours would: for
  // those cells `greyPaper` is our picture in iCE colours.
  static void Agree(const RgbImage& theirs, const RgbImage& ours, const TextPicture& picture,
                    const RgbImage* greyPaper = nullptr) {
    ASSERT_EQ(theirs.width, 640);
    ASSERT_EQ(theirs.height, 400);
    int differ = 0;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        const Byte attr = picture.At(col, row).attr;
        const bool quirk = greyPaper != nullptr && attr >= 0x80 && attr <= 0x8F;
        const std::set<std::uint32_t> want = CellColours(quirk ? *greyPaper : ours, col, row);
        const std::set<std::uint32_t> got = CellColours(theirs, col, row);
        if (got != want && ++differ <= 5) {
          ADD_FAILURE() << "cell " << col + 1 << "," << row + 1 << " char " << int{picture.At(col, row).ch}
                        << " attr " << int{attr} << ": ansilove shows " << got.size() << " colours, we "
                        << want.size();
        }
      }
    }
    EXPECT_EQ(differ, 0);
  }

  RgbImage OursOf(const std::string& file, const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", file, "ours.png"});
    const test_support::ChildResult o = test_support::RunChild(GYFCONV_PATH, args, dir_);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return ReadRgbPng((dir_ / "ours.png").string());
  }

  std::string Write(Format format, const TextPicture& picture, const char* name) {
    Notes notes;
    WriteText(dir_ / name, Text(Encode(format, picture, std::nullopt, ConvertOptions{}, notes)));
    return name;
  }

  test_support::ScratchDir scratch_{false, "gyfconv_ansilove"};
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(Ansilove, BinWithAndWithoutIce) {
  TextPicture picture = EveryCell();
  TextPicture iced = picture;
  iced.ice = true;
  const RgbImage ours = Ours(picture), oursIced = Ours(iced);
  Agree(Theirs(Write(Format::Bin, picture, "pic.bin"), {"-t", "bin", "-c", "80"}), ours, picture, &oursIced);
  Agree(Theirs(Write(Format::Bin, iced, "ice.bin"), {"-t", "bin", "-c", "80", "-i"}), oursIced, iced);
}

TEST_F(Ansilove, XBinIsAlwaysIce) {
  TextPicture picture = EveryCell();
  picture.ice = true;
  const std::string xb = Write(Format::XBin, picture, "pic.xb");
  Agree(Theirs(xb, {"-t", "xb"}), Ours(picture), picture);
}

TEST_F(Ansilove, AnsiWithAndWithoutIce) {
  for (bool ice : {false, true}) {
    SCOPED_TRACE(ice ? "iCE" : "blink");
    TextPicture picture = EveryCell();
    picture.ice = ice;
    // Rows that end in blanks are cut short and ended by CR LF; one is all blank.
    for (int row = 3; row < 10; ++row) {
      for (int col = row == 5 ? 0 : 50; col < 80; ++col) picture.At(col, row) = BlankCell;
    }
    const std::string ans = Write(Format::Ansi, picture, "pic.ans");
    // What the ANSI carries: the cells it cannot hold are blanks in their colours.
    Notes notes;
    const std::string file = ReadText(dir_ / ans);
    const TextPicture carried =
        Decode(Format::Ansi, std::vector<Byte>(file.begin(), file.end()), std::nullopt, notes).picture;
    std::vector<std::string> options = {"-t", "ans", "-c", "80"};
    if (ice) options.push_back("-i");
    Agree(Theirs(ans, options), Ours(carried), carried);
  }
}

// Whole pieces of every size, ours from the command as a user runs it and
// theirs with the SAUCE record's settings (-S).
TEST_F(Ansilove, WholePiecesAgree) {
  TextPicture tall(80, 70);
  for (std::size_t i = 0; i < tall.cells.size(); ++i) {
    tall.cells[i] = {static_cast<Byte>(0x20 + i % 90), static_cast<Byte>((i * 13 + i / 80) & 0x7F)};
  }
  TextPicture wide(160, 30);
  for (std::size_t i = 0; i < wide.cells.size(); ++i) {
    wide.cells[i] = {static_cast<Byte>(i * 7), static_cast<Byte>((i * 5 + i / 160) & 0x7F)};
  }
  TextPicture runs(80, 40);  // coded as XBin: runs of every kind
  for (std::size_t i = 0; i < runs.cells.size(); ++i) {
    const std::size_t col = i % 80, row = i / 80;
    runs.cells[i] = col < 20 ? TextCell{0xB1, static_cast<Byte>(0x10 + row % 8)}
                    : col < 40 ? TextCell{0xDC, static_cast<Byte>(col % 15 + 1)}
                    : col < 60 ? TextCell{static_cast<Byte>('A' + col % 26), 0x9E}
                               : TextCell{static_cast<Byte>(col * 3 + row), static_cast<Byte>(col * 7)};
  }
  runs.ice = true;  // ansilove draws every XBin in iCE colours
  TextPicture odd(100, 37);
  for (std::size_t i = 0; i < odd.cells.size(); ++i) odd.cells[i] = {static_cast<Byte>(i * 3), static_cast<Byte>(i)};
  odd.ice = true;
  ConvertOptions nine;
  nine.nineDot = true;
  ConvertOptions lineEnds;
  lineEnds.lineEnds = true;
  const struct {
    Format format;
    const TextPicture* picture;
    const char* name;
    ConvertOptions options;
  } pieces[] = {{Format::Ansi, &tall, "tall.ans", {}},   {Format::Bin, &wide, "wide.bin", {}},
                {Format::XBin, &odd, "odd.xb", {}},      {Format::XBin, &runs, "runs.xb", {}},      {Format::Ansi, &wide, "wide.ans", nine},
                {Format::Bin, &tall, "nine.bin", nine},   {Format::Ansi, &tall, "lines.ans", lineEnds}};
  for (const auto& piece : pieces) {
    SCOPED_TRACE(piece.name);
    Notes notes;
    WriteText(dir_ / piece.name, Text(Encode(piece.format, *piece.picture, std::nullopt, piece.options, notes)));
    const bool nineDot = piece.options.nineDot.value_or(false);
    // ansilove's -S takes a BIN's letter spacing from -b alone (an ANSI's it reads).
    std::vector<std::string> theirs = {"-S"};
    if (nineDot && piece.format == Format::Bin) theirs.insert(theirs.end(), {"-b", "9"});
    const RgbImage theirsImage = Theirs(piece.name, theirs);
    EXPECT_EQ(theirsImage.height, piece.picture->height * 16);  // at its own size
    EXPECT_EQ(DifferingCells(theirsImage, OursOf(piece.name, {}), nineDot ? 9 : 8), 0);
  }
}

// The fonts SAUCE records name: the VGA's 8x8 and the code pages of
// Debian's console fonts.
TEST_F(Ansilove, TheFontsRecordsNameAgree) {
  TextPicture picture(80, 30);
  for (std::size_t i = 0; i < picture.cells.size(); ++i) {
    picture.cells[i] = {static_cast<Byte>(0x80 + i % 128), static_cast<Byte>(0x0F + (i / 80) * 16 % 0x70)};
  }
  for (const auto& [font, height] : std::vector<std::pair<std::string, int>>{
           {"IBM VGA50", 8}, {"IBM VGA 850", 16}, {"IBM VGA 866", 16}, {"IBM EGA 865", 14}}) {
    SCOPED_TRACE(font);
    Sauce from;
    from.dataType = SauceCharacter;
    from.font = font;
    Notes notes;
    WriteText(dir_ / "font.ans", Text(Encode(Format::Ansi, picture, from, ConvertOptions{}, notes)));
    const RgbImage ours = OursOf("font.ans", {});
    EXPECT_EQ(ours.height, 30 * height);
    // ansilove draws the EGA's code pages in their 16-line VGA glyphs.
    if (height != 14) {
      EXPECT_EQ(DifferingCells(Theirs("font.ans", {"-S"}), ours, 8, height), 0);
    }
  }
}

// The pieces Debian's package brings as its examples.
TEST_F(Ansilove, TheExamplesAgree) {
  const std::filesystem::path examples = "/usr/share/doc/ansilove/examples";
  if (!std::filesystem::exists(examples)) GTEST_SKIP() << "the package installs no examples";
  int pieces = 0;
  std::vector<double> sizes;  // ours over theirs
  for (const auto& entry : std::filesystem::recursive_directory_iterator(examples)) {
    if (entry.path().extension() != ".ans") continue;
    SCOPED_TRACE(entry.path().string());
    ++pieces;
    std::filesystem::copy_file(entry.path(), dir_ / "piece.ans", std::filesystem::copy_options::overwrite_existing);
    Notes notes;
    const std::string file = ReadText(dir_ / "piece.ans");
    const std::optional<Sauce> sauce = SplitSauce(Bytes(file), notes).sauce;
    const bool nineDot = sauce && (sauce->flags & SauceSpacingMask) == SauceSpacing9;
    EXPECT_EQ(DifferingCells(Theirs("piece.ans", {"-S"}), OursOf("piece.ans", {}), nineDot ? 9 : 8), 0);
    sizes.push_back(static_cast<double>(std::filesystem::file_size(dir_ / "ours.png")) /
                    static_cast<double>(std::filesystem::file_size(dir_ / "theirs.png")));
  }
  EXPECT_GT(pieces, 0);
  // Our PNGs of the same pictures are no larger than ansilove's, piece for piece in the middle.
  std::sort(sizes.begin(), sizes.end());
  if (!sizes.empty()) {
    EXPECT_LE(sizes[sizes.size() / 2], 1.0);
  }
}

// The formats gyfconv reads but does not write, with their own palettes,
// fonts and 24-bit colours, made here from cells.
TEST_F(Ansilove, TheOtherFormatsAgree) {
  TextPicture cells(80, 30);
  for (std::size_t i = 0; i < cells.cells.size(); ++i) {
    cells.cells[i] = {static_cast<Byte>(i * 7 + i / 80), static_cast<Byte>(i * 13 + i / 80)};
  }
  std::string tundra = "\x18TUNDRA24";
  for (int i = 0; i < 80 * 20; ++i) {
    const Byte ink[] = {0, static_cast<Byte>(i * 3), static_cast<Byte>(255 - i), static_cast<Byte>(i * 7)};
    const Byte paper[] = {0, static_cast<Byte>(i / 7), static_cast<Byte>(i * 5), 90};
    tundra += static_cast<char>(i % 5 == 0 ? 6 : i % 5 == 1 ? 2 : i % 5 == 2 ? 4 : 'x');
    if (i % 5 <= 2) tundra += static_cast<char>(0xB0 + i % 3);
    if (i % 5 == 0 || i % 5 == 1) tundra.append(reinterpret_cast<const char*>(ink), 4);
    if (i % 5 == 0 || i % 5 == 2) tundra.append(reinterpret_cast<const char*>(paper), 4);
  }
  std::string pcboard;
  for (int i = 0; i < 600; ++i) {
    static const char Hex[] = "0123456789ABCDEF";
    pcboard += std::string("@X") + Hex[(i / 16) % 8] + Hex[i % 16] + static_cast<char>(0xB0 + i % 4) + "ab";
    if (i % 37 == 0) pcboard += "\r\n";
  }
  std::string pablo;
  for (int i = 0; i < 80 * 12; ++i) {
    pablo += "\x1b[1;" + std::to_string(i % 256) + ";" + std::to_string((i * 3) % 256) + ";200t";
    pablo += "\x1b[0;" + std::to_string((i * 7) % 256) + ";40;" + std::to_string(i % 100) + "t";
    pablo += static_cast<char>(0xB0 + i % 4);
  }
  TextPicture own = cells;  // an XBin with a palette and an 8-line font of its own
  own.palette = *PaletteFrom6Bit(ShuffledPalette6());
  own.font = FontFrom(CodeFont(8), 8, 256);
  own.ice = true;  // ansilove draws every XBin in iCE colours
  Notes notes;
  const struct {
    const char* name;
    std::vector<Byte> file;
  } pieces[] = {
      {"own.xb", Encode(Format::XBin, own, std::nullopt, ConvertOptions{}, notes)},
      {"art.adf", AdfFile(cells, ShuffledPalette6(), CodeFont(16))},
      {"art.idf", IdfFile(cells, CodeFont(16), ShuffledPalette6())},
      {"art.tnd", Bytes(tundra)},
      {"art.pcb", Bytes(pcboard)},
      {"pablo.ans", Bytes(pablo)},
  };
  for (const auto& piece : pieces) {
    SCOPED_TRACE(piece.name);
    WriteText(dir_ / piece.name, Text(piece.file));
    EXPECT_EQ(DifferingCells(Theirs(piece.name, {}), OursOf(piece.name, {}), 8, piece.name == std::string("own.xb") ? 8 : 16), 0);
  }
}

}  // namespace
