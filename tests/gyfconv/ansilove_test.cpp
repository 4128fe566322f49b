// An outside renderer's view of what gyfconv writes: Debian's ansilove draws
// our BIN, XBin and ANSI files, and every cell must show the colours that
// our own PNG of the same picture shows. Cells are compared by the set of
// colours in them, since the two fonts differ in a few pixels of some glyphs.
#include <gtest/gtest.h>

#include <set>

#include <filesystem>

#include "tests/gyfconv/picture_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/png_read.h"
#include "tests/support/scratch_dir.h"
#include "tools/gyfconv/convert.h"

namespace {

using namespace gyfconv;
using gyfconv::testing::EveryCell;
using gyfconv::testing::Text;
using test_support::ReadRgbPng;
using test_support::ReadText;
using test_support::RgbImage;
using test_support::WriteText;

constexpr const char* Ansilove = "/usr/bin/ansilove";

std::set<std::uint32_t> CellColours(const RgbImage& image, int col, int row) {
  std::set<std::uint32_t> colours;
  for (int y = row * 16; y < row * 16 + 16; ++y) {
    for (int x = col * 8; x < col * 8 + 8; ++x) colours.insert(image.At(x, y).Packed());
  }
  return colours;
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

}  // namespace
