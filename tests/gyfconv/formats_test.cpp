// The converter's formats through its library: round trips byte for byte,
// the SAUCE record written and read back, how BIN and XBin are read, fitting
// to 80x25, and the inputs it refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "tests/gyfconv/picture_fixtures.h"
#include "tools/gyfconv/binary_formats.h"
#include "tools/gyfconv/convert.h"
#include "tools/gyfconv/png_deflate.h"
#include "tools/gyfconv/png_writer.h"
#include "tools/gyfconv/text_writers.h"
#include "tests/support/files.h"
#include "tests/support/png_read.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace gyfconv;
using gyfconv::testing::Bytes;
using gyfconv::testing::EveryCell;
using gyfconv::testing::AdfFile;
using gyfconv::testing::CodeFont;
using gyfconv::testing::IdfFile;
using gyfconv::testing::Occurrences;
using gyfconv::testing::ShuffledPalette6;

// Encodes the picture without a source record, decodes the result without a given width, and
// returns the decoded cells as page bytes for the caller to compare. The size and the ice flag
// must therefore come back from the file itself, and a readable file must cause no note. Works for
// 80x25 pictures, since the size checks are fixed.
std::vector<Byte> RoundTrip(Format format, const TextPicture& picture, const ConvertOptions& options, Notes& notes) {
  const std::vector<Byte> file = Encode(format, picture, std::nullopt, options, notes);
  Notes readNotes;
  const SaucedPicture back = Decode(format, file, std::nullopt, readNotes);
  // front() on an empty vector would be undefined, but gtest evaluates what is streamed after the
  // macro only when the check fails, and then there is at least one line.
  EXPECT_TRUE(readNotes.lines.empty()) << readNotes.lines.front();
  EXPECT_EQ(back.picture.width, 80);
  EXPECT_EQ(back.picture.height, 25);
  EXPECT_EQ(back.picture.ice, picture.ice) << FormatName(format);
  return PageBytes(back.picture);
}

// One format with one way of writing colours. A null note means the format is lossless for these
// cells: expected then returns its argument and the writer must stay silent.
struct RoundTripCase {
  const char* name;
  Format format;
  TextColours colours;
  // What comes back of a cell that the format cannot carry; the cell itself otherwise.
  std::function<TextCell(TextCell)> expected;
  const char* note;  // what the writer must say when a cell changed
};

TEST(RoundTrip, EveryCellComesBackOrIsReported) {
  const auto same = [](TextCell c) { return c; };
  const RoundTripCase cases[] = {
      {"gyf", Format::Gyf, TextColours::Plain, same, nullptr},
      {"bin", Format::Bin, TextColours::Plain, same, nullptr},
      {"xbin", Format::XBin, TextColours::Plain, same, nullptr},
      {"ansi", Format::Ansi, TextColours::Plain,
       [](TextCell c) {
         // These five bytes steer an ANSI reader or end its text (tab, line feed, carriage return,
         // end of file, escape), so the cell is expected back as a blank that keeps its attribute.
         const bool control = c.ch == 0x09 || c.ch == 0x0A || c.ch == 0x0D || c.ch == 0x1A || c.ch == 0x1B;
         return control ? TextCell{' ', c.attr} : c;
       },
       "cells hold 09h, 0Ah, 0Dh, 1Ah or 1Bh"},
      {"utf8 16 colours", Format::Utf8, TextColours::Ansi16,
       [](TextCell c) { return c.ch == 0 ? TextCell{' ', c.attr} : c; }, "cells hold character 00h"},
      {"utf8 24-bit", Format::Utf8, TextColours::TrueColour,
       [](TextCell c) { return c.ch == 0 ? TextCell{' ', c.attr} : c; }, "cells hold character 00h"},
      {"utf8 plain", Format::Utf8, TextColours::Plain,
       [](TextCell c) { return TextCell{c.ch == 0 ? Byte{' '} : c.ch, 0x07}; }, "plain text has no colours"},
  };
  for (bool ice : {false, true}) {
    for (const RoundTripCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ice ? " iCE" : " blink"));
      TextPicture picture = EveryCell();
      picture.ice = ice && c.colours != TextColours::Plain && c.format != Format::Gyf;
      ConvertOptions options;
      options.colours = c.colours;
      Notes notes;
      const std::vector<Byte> back = RoundTrip(c.format, picture, options, notes);
      TextPicture expected = picture;
      // Counts the cells that the case's rule alters while the expected picture is built in place.
      // The same number must then open the writer's note, so the note is checked for its count as
      // well as its wording.
      std::size_t changed = 0;
      for (TextCell& cell : expected.cells) {
        const TextCell e = c.expected(cell);
        changed += !(e == cell);
        cell = e;
      }
      EXPECT_EQ(back, PageBytes(expected));
      if (c.note == nullptr) {
        EXPECT_TRUE(notes.lines.empty());
      } else {
        // ASSERT rather than EXPECT: the next check calls back(), which needs at least one line.
        ASSERT_FALSE(notes.lines.empty());
        EXPECT_NE(notes.lines.back().find(c.note), std::string::npos) << notes.lines.back();
        if (c.colours != TextColours::Plain) {
          // A position of 0 means the note begins with the count; the added blank keeps 8 from
          // matching 80. The plain text case is left out because its note speaks of colours and
          // gives no number of cells.
          EXPECT_EQ(notes.lines.back().find(std::to_string(changed) + " "), 0u);
        }
      }
    }
  }
}

TEST(RoundTrip, ABlankPictureStaysTwentyFiveRowsInAnsiAndText) {
  // Trailing blanks are cut from ANSI rows, and text ends in blank lines: the
  // height must survive both.
  const TextPicture blank(ScreenCols, ScreenRows);
  for (Format format : {Format::Ansi, Format::Utf8}) {
    ConvertOptions options;
    // With a SAUCE record the ANSI reader could take 25 rows from there. Without it the height has
    // to come from the text that was written.
    options.sauce = false;
    Notes notes;
    EXPECT_EQ(RoundTrip(format, blank, options, notes), PageBytes(blank)) << FormatName(format);
  }
}

TEST(Ansi, FullRowsWrapByThemselvesAndLineEndsKeepTheSize) {
  TextPicture picture(4, 3);
  for (TextCell& cell : picture.cells) cell = {'x', 0x07};
  // The middle row now has three visible cells of four, so it does not reach the right edge and
  // needs a CR LF in both modes. Rows one and three are full. When wrapping, the first row's four
  // x and the second's three run together as seven.
  picture.At(3, 1) = BlankCell;
  for (bool lineEnds : {false, true}) {
    SCOPED_TRACE(lineEnds ? "line ends" : "wrapping");
    Notes notes;
    const std::vector<Byte> file = WriteAnsi(picture, lineEnds, notes);
    const std::string text = gyfconv::testing::Text(file);
    // Every row but the last ends in CR LF when asked; a full one puts its
    // last glyph between a saved and a restored position, so that the wrap
    // it makes is undone before the line ends.
    EXPECT_EQ(text, lineEnds ? "\x1b[0mxxx\x1b[sx\x1b[u\r\nxxx\r\nxxxx\x1b[0m" : "\x1b[0mxxxxxxx\r\nxxxx\x1b[0m");
    // The width 4 has to be passed: WriteAnsi's output as checked above holds no record, and an
    // ANSI text without one is read at 80 columns, where the first row would not wrap.
    const SaucedPicture back = Decode(Format::Ansi, file, 4, notes);
    EXPECT_EQ(back.picture.height, 3);
    EXPECT_EQ(back.picture.cells, picture.cells);
  }
}

TEST(Png, TheDeflaterGivesBackEveryByte) {
  // What it is made for, and what it is not: noise, one byte, nothing, runs
  // longer than a match, repeats farther than the window, many blocks.
  std::vector<std::pair<const char*, std::vector<Byte>>> cases;
  // The noise comes from a linear congruential generator whose 32-bit unsigned product wraps by
  // definition, so each run tests the same bytes. The shift by 16 takes higher bits, as the low
  // bits of such a generator repeat after short periods.
  std::vector<Byte> noise(200000);
  std::uint32_t seed = 1;
  for (Byte& b : noise) b = static_cast<Byte>((seed = seed * 1103515245 + 12345) >> 16);
  cases.push_back({"noise", noise});
  cases.push_back({"one byte", {7}});
  cases.push_back({"nothing", {}});
  cases.push_back({"one run", std::vector<Byte>(100000, 0x11)});
  // The copy starts 40000 bytes after the original, farther than deflate's window of 32768, so a
  // match encoder must not refer back to it. A distance too large would make zlib refuse the
  // stream.
  std::vector<Byte> far(noise.begin(), noise.begin() + 40000);
  far.insert(far.end(), noise.begin(), noise.begin() + 40000);
  cases.push_back({"a repeat past the window", far});
  // Masking with 03h leaves four values, and the pattern repeats after 977 bytes, well within the
  // window.
  std::vector<Byte> few(300000);
  for (std::size_t i = 0; i < few.size(); ++i) few[i] = static_cast<Byte>(noise[i % 977] & 0x03);
  cases.push_back({"four values, many blocks", few});
  // Copies of 300000 bytes are added until 9437184 is reached: 32 of them, 9600000 bytes. Two
  // bands of 4 MB end at 8388608, so the third is a partial one.
  std::vector<Byte> bands;  // three bands of 4 MB, the later reaching back into the earlier
  while (bands.size() < (std::size_t{9} << 20)) bands.insert(bands.end(), few.begin(), few.end());
  cases.push_back({"bands", bands});
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    // The layout may steer how matches are sought but must not change what comes back. So data
    // that has no such rows, a single byte or nothing at all, goes through each of the three as
    // well, the default one included.
    for (const CellLayout& layout : {CellLayout{321, 4, 16}, CellLayout{1, 1, 1}, CellLayout{}}) {
      const std::vector<Byte> z = DeflateCellRows(data, layout);
      // The spare byte gives the empty case a real buffer, and it lets a stream that inflates to
      // one byte too many show up as a wrong size instead of a buffer error. zlib then sets size
      // to what it wrote, and the buffer is cut to that before comparing.
      std::vector<Byte> back(data.size() + 1);
      uLongf size = back.size();
      ASSERT_EQ(uncompress(back.data(), &size, z.data(), z.size()), Z_OK);
      back.resize(size);
      EXPECT_TRUE(back == data);
      EXPECT_TRUE(DeflateCellRows(data, layout, 3) == z);  // the same on three threads
    }
  }
}

// Art: runs of shade blocks and letters in a few colours, as art is drawn.
TextPicture Artwork(int rows) {
  TextPicture p(80, rows);
  static const Byte Shades[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, ' '};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 80; ++c) {
      // Shades come in runs of 7 columns and move on by one every 3 rows. Column 14 of row 3 gives
      // (2 + 1) % 7 = 3, the full block DBh, with foreground 4.
      const int band = (c / 7 + r / 3) % 7;
      // Letters replace the shades in columns 11 to 59 of every sixth row, starting at row 2. The
      // background goes up by one every 5 rows; the cast to a byte keeps its low four bits, so
      // from row 80 on, where r / 5 is 16, it starts again at 0.
      p.At(c, r) = r % 6 == 2 && c > 10 && c < 60 ? TextCell{static_cast<Byte>('A' + (c * 7 + r) % 26), 0x1F}
                                                  : TextCell{Shades[band], static_cast<Byte>((band + 1) | ((r / 5) << 4))};
    }
  }
  return p;
}

// The PNG is written, read back to RGB, and packed again into 4-bit rows by the test itself. That
// gives zlib the same pixels to compress, and EncodePng's file may not be larger than zlib's
// stream plus the PNG framing.
TEST(Png, ArtIsDeflatedAsSmallAsZlibsDefaultMakesIt) {
  // The same rows through zlib's default level, as the art world's PNG
  // writers deflate them.
  PngOptions nineDot;
  nineDot.nineDot = true;
  for (const PngOptions& options : {PngOptions{}, nineDot}) {
    const TextPicture art = Artwork(50);
    const std::vector<Byte> png = EncodePng(art, options);
    const test_support::ScratchDir dir(false, "gyfconv_png");
    test_support::WriteText(dir.path() / "x.png", gyfconv::testing::Text(png));
    const test_support::RgbImage image = test_support::ReadRgbPng((dir.path() / "x.png").string());
    std::vector<Byte> raw;
    // Two pixels share a byte, so an odd width is rounded up: 640 pixels take 320 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 1) / 2;
    for (int y = 0; y < image.height; ++y) {
      // A PNG row starts with its filter type, and 0 means unfiltered. It has to be compressed
      // along with the pixels to make the two sizes comparable.
      raw.push_back(0);
      for (std::size_t x = 0; x < rowBytes; ++x) {
        // Turns a pixel back into its palette number by searching the VGA colours. Past the right
        // edge it gives 0, which fills the unused half byte of an odd row.
        const auto index = [&](int px) {
          if (px >= image.width) return 0;
          const auto it = std::find(pc::VgaPalette.begin(), pc::VgaPalette.end(), image.At(px, y));
          return static_cast<int>(it - pc::VgaPalette.begin());
        };
        // The left pixel goes into the high four bits, as PNG packs them.
        raw.push_back(static_cast<Byte>(index(static_cast<int>(2 * x)) << 4 | index(static_cast<int>(2 * x + 1))));
      }
    }
    // compressBound gives the largest size zlib can need for this input, so the call cannot fail
    // for want of room.
    std::vector<Byte> zlib(compressBound(static_cast<uLong>(raw.size())));
    uLongf zlibSize = zlib.size();
    ASSERT_EQ(compress2(zlib.data(), &zlibSize, raw.data(), raw.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    // The parts are the 8-byte signature, 12 + 13 for IHDR, 12 + 16 * 3 for a palette of 16
    // colours, and 12 each of framing for one IDAT and for IEND: 117 bytes. Any further chunk has
    // to be won back in the deflated data.
    const std::size_t container = 8 + 25 + 60 + 12 + 12;  // signature, IHDR, PLTE, IDAT, IEND
    EXPECT_LE(png.size(), container + zlibSize) << (options.nineDot ? "9 dots" : "8 dots");
  }
}

TEST(Png, ALargeImageDeflatedInBandsIsTheSameImageWhateverTheThreads) {
  TextPicture tall = Artwork(900);  // 4.6 MB of raw image: two bands of the deflater
  // Every seventh cell gets a changing character and attribute, so the artwork is broken up by
  // irregular cells and its rows do not simply repeat.
  for (std::size_t i = 0; i < tall.cells.size(); i += 7) tall.cells[i] = {static_cast<Byte>(i * 7), static_cast<Byte>(i / 3)};
  TextPicture truecolour(80, 300);  // RGB rows
  // A single cell with colours of its own is enough to make the writer leave the palette and use
  // RGB rows for the picture.
  truecolour.SetRgb(5, {0x123456, 0xABCDEF});
  const test_support::ScratchDir dir(false, "gyfconv_png");
  for (const TextPicture* picture : {&tall, &truecolour}) {
    std::vector<std::vector<Byte>> pngs;
    std::vector<test_support::RgbImage> images;
    // The order matters to the checks below, which go by index: 0 is one thread whole, 1 one
    // thread in bands, 2 five threads in bands, 3 five threads whole. Pairs 0 and 3, and 1 and 2,
    // differ in nothing but the threads.
    for (const auto& [threads, whole] : std::vector<std::pair<unsigned, std::size_t>>{
             {1u, std::size_t{1} << 30}, {1u, std::size_t{4} << 20}, {5u, std::size_t{4} << 20}, {5u, std::size_t{1} << 30}}) {
      PngOptions options;
      options.threads = threads;
      options.wholeBytes = whole;  // past it: in bands of 512 KB
      pngs.push_back(EncodePng(*picture, options));
      test_support::WriteText(dir.path() / "x.png", gyfconv::testing::Text(pngs.back()));
      images.push_back(test_support::ReadRgbPng((dir.path() / "x.png").string()));
    }
    EXPECT_EQ(images[0].height, picture->height * 16);
    // The files may differ between whole and banded, but their pixels may not. This is why the
    // pictures are compared here and the bytes only within a pair.
    EXPECT_TRUE(images[0].rgb == images[1].rgb);
    // Whole or in bands, the threads make the same file, and the bands one
    // about as small as the whole.
    EXPECT_TRUE(pngs[0] == pngs[3]);
    EXPECT_TRUE(pngs[1] == pngs[2]);
    // Matches and code tables can suffer at band edges; up to a tenth more is accepted.
    EXPECT_LE(pngs[1].size(), pngs[0].size() * 11 / 10);
  }
}

TEST(Sauce, WrittenOnceAndReadBack) {
  ConvertOptions options;
  options.title = "Harbour at dusk";
  options.author = "ink";
  options.group = "tide";
  options.date = "19960501";
  options.comments = {"first line", "second"};
  options.ice = true;
  options.nineDot = true;
  // What the record must say for each format. BIN has its width in the file type, halved: 80
  // columns give 40. XBin's record carries no flags although the options ask for iCE and 9 dots.
  struct Expect {
    Format format;
    Byte dataType, fileType;
    std::array<std::uint16_t, 4> tinfo;
    Byte flags;
  };
  for (const Expect& e : {Expect{Format::Bin, SauceBinaryText, 40, {80, 25, 0, 0}, SauceIce | SauceSpacing9},
                          Expect{Format::XBin, SauceXBin, 0, {80, 25, 0, 0}, 0},
                          Expect{Format::Ansi, SauceCharacter, 1, {80, 25, 0, 0}, SauceIce | SauceSpacing9}}) {
    SCOPED_TRACE(FormatName(e.format));
    // The input has a record of its own: it must not travel along as a second one.
    Sauce old;
    old.title = "old title";
    old.comments = {"old comment"};
    Notes notes;
    TextPicture screen(ScreenCols, ScreenRows);
    screen.ice = true;
    // Both the old record and the options supply a title and comments. The options win, and the
    // counts below show that the old record was replaced and not appended to.
    const std::vector<Byte> file = Encode(e.format, screen, old, options, notes);
    EXPECT_EQ(Occurrences(file, "SAUCE00"), 1u);
    EXPECT_EQ(Occurrences(file, "COMNT"), 1u);
    const SauceSplit split = SplitSauce(file, notes);
    ASSERT_TRUE(split.sauce);
    const Sauce& s = *split.sauce;
    EXPECT_EQ(s.title, "Harbour at dusk");
    EXPECT_EQ(s.author, "ink");
    EXPECT_EQ(s.group, "tide");
    EXPECT_EQ(s.date, "19960501");
    EXPECT_EQ(s.comments, options.comments);
    EXPECT_EQ(s.dataType, e.dataType);
    EXPECT_EQ(s.fileType, e.fileType);
    EXPECT_EQ(s.tinfo, e.tinfo);
    EXPECT_EQ(s.flags, e.flags);
    // The size in the record is that of the picture data alone. The byte right after it must be
    // 1Ah, the end-of-file mark that stands between the data and the comments or record.
    EXPECT_EQ(s.fileSize, split.data.size());
    EXPECT_EQ(file[split.data.size()], 0x1A);
    EXPECT_TRUE(notes.lines.empty());
  }
}

TEST(Sauce, WhatTheInputsRecordSaysCarriesOver) {
  Sauce old;
  old.dataType = SauceCharacter;
  old.title = "kept";
  old.author = "someone";
  old.comments = {"a", "b"};
  old.flags = SauceSpacing9 | SauceAspectSquare;
  old.font = "IBM VGA50";
  ConvertOptions options;
  options.author = "replaced";
  Notes notes;
  // Encodes with the old record and returns the one found in the output. It holds options by
  // reference, so changes made between two calls count in the second. The optional is dereferenced
  // unchecked, so it is for formats that get a record.
  const auto written = [&](Format format) {
    const std::vector<Byte> file = Encode(format, EveryCell(), old, options, notes);
    return *SplitSauce(file, notes).sauce;
  };
  Sauce s = written(Format::Bin);
  EXPECT_EQ(s.title, "kept");
  EXPECT_EQ(s.author, "replaced");
  EXPECT_EQ(s.comments, old.comments);
  EXPECT_EQ(s.flags, SauceSpacing9 | SauceAspectSquare);
  EXPECT_EQ(s.font, "IBM VGA50");
  EXPECT_TRUE(notes.lines.empty());
  // Options left unset kept the old flags above. Here false is an answer of its own: it replaces
  // 9-dot spacing with 8-dot, just as dosAspect replaces the square aspect, while noComments drops
  // the comments instead of inheriting them.
  options.noComments = true;
  options.nineDot = false;
  options.dosAspect = true;
  s = written(Format::Ansi);
  EXPECT_TRUE(s.comments.empty());
  EXPECT_EQ(s.flags, SauceSpacing8 | SauceAspectDos);
}

TEST(Sauce, AFontTheRecordNamesIsTakenWhereItIsAtHand) {
  Sauce from;
  from.dataType = SauceCharacter;
  // Height 0 stands for a picture without a font of its own. That is right both for "IBM VGA",
  // which needs none and causes no note, and for names that cannot be supplied, which are told
  // apart by the note.
  for (const auto& [name, height, missing] : std::vector<std::tuple<std::string, int, bool>>{
           {"IBM VGA", 0, false}, {"IBM VGA50", 8, false}, {"IBM EGA43 850", 8, false}, {"Amiga Topaz 1", 0, true},
           {"IBM VGA 999", 0, true}, {"IBM EGA", 0, true}}) {
    SCOPED_TRACE(name);
    from.font = name;
    Notes notes;
    const SaucedPicture p = Decode(Format::Ansi, Encode(Format::Ansi, TextPicture(80, 25), from, ConvertOptions{}, notes),
                                   std::nullopt, notes);
    EXPECT_EQ(p.picture.font ? p.picture.font->height : 0, height);
    // One Notes collects from both Encode and Decode, so a count of one also shows that a missing
    // font is not reported twice.
    ASSERT_EQ(notes.lines.size(), missing ? 1u : 0u);
    if (missing) {
      EXPECT_NE(notes.lines[0].find("which is not at hand"), std::string::npos) << notes.lines[0];
    }
    EXPECT_EQ(p.sauce->font, name);  // and it travels on
  }
}

TEST(Sauce, NoneWhenAskedAndNeverOnAGyf) {
  ConvertOptions options;
  options.sauce = false;
  Notes notes;
  // 4000 is 80 * 25 cells of two bytes. XBin adds its 11-byte header and stores these cells
  // uncoded, which gives 4011. A .gyf stays at 4000 even with a record at hand and sauce switched
  // on.
  EXPECT_EQ(Encode(Format::Bin, EveryCell(), std::nullopt, options, notes).size(), 4000u);
  EXPECT_EQ(Encode(Format::XBin, EveryCell(), std::nullopt, options, notes).size(), 4011u);
  options.sauce = true;
  Sauce old;
  old.title = "from a BIN";
  EXPECT_EQ(Encode(Format::Gyf, EveryCell(), old, options, notes).size(), 4000u);
}

TEST(Sauce, WhatOnlyARecordSaysIsSaidWhereTheOutputLosesIt) {
  TextPicture iced = EveryCell();
  iced.ice = true;
  // The count of cells with attribute bit 7 set is taken from the picture, so the expected note
  // follows if EveryCell changes. Without a record that bit is read as blinking instead of as a
  // bright background.
  const std::size_t bit7 = static_cast<std::size_t>(
      std::count_if(iced.cells.begin(), iced.cells.end(), [](TextCell c) { return (c.attr & 0x80) != 0; }));
  const std::string blinks = std::to_string(bit7) + " cells with bright backgrounds blink where ";
  Sauce nineDos;
  nineDos.dataType = SauceCharacter;
  nineDos.flags = SauceSpacing9 | SauceAspectDos;
  ConvertOptions noSauce;
  noSauce.sauce = false;
  // Each case gives the complete list of notes in order, so a note too many fails as well. An
  // empty list claims that the output loses nothing the picture or its record said.
  const struct {
    const char* name;
    Format format;
    TextPicture picture;
    std::optional<Sauce> from;
    ConvertOptions options;
    std::vector<std::string> notes;
  } cases[] = {
      {"XBin's record has no flags", Format::XBin, EveryCell(), nineDos, {},
       {"an xbin output has no letter spacing or aspect: its 9-dot letters and its DOS aspect, which its SAUCE "
        "record gives, are left out (BIN and ANSI keep them)"}},
      {"BIN without a record", Format::Bin, iced, std::nullopt, noSauce,
       {"without a SAUCE record nothing says that bit 7 brightens the background: " + blinks + "a bin output is read"}},
      {"ANSI without a record", Format::Ansi, iced, nineDos, noSauce,
       {"without a SAUCE record nothing says that bit 7 brightens the background: " + blinks + "an ansi output is read",
        "without a SAUCE record its 9-dot letters and its DOS aspect go unsaid in an ansi output",
        "40 cells hold 09h, 0Ah, 0Dh, 1Ah or 1Bh, which ANSI cannot carry as glyphs: written as blanks in their colours"}},
      {"a width only the record gives", Format::Bin, TextPicture(100, 3), std::nullopt, noSauce,
       {"without a SAUCE record nothing says its width: its 100 columns are read as 160 (--width 100 reads them)"}},
      {"an ANSI's too", Format::Ansi, TextPicture(132, 3), std::nullopt, noSauce,
       {"without a SAUCE record nothing says its width: its 132 columns are read as 80 (--width 132 reads them)"}},
      {"an XBin's header keeps what the record would", Format::XBin, iced, std::nullopt, noSauce, {}},
      {"a record keeps them all", Format::Bin, iced, nineDos, {}, {}},
      {"a BIN of 80 columns reads back at 80", Format::Bin, TextPicture(80, 3), std::nullopt, noSauce, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Notes notes;
    const std::vector<Byte> file = Encode(c.format, c.picture, c.from, c.options, notes);
    EXPECT_EQ(notes.lines, c.notes);
    // With a record written the facts survive by way of it, so the check below is for outputs
    // without one.
    if (c.options.sauce) continue;
    Notes again;
    const SaucedPicture back = Decode(c.format, file, std::nullopt, again);
    const bool lost = !c.notes.empty();  // the notes say what reading it back shows
    // Ties the notes to what happens: something is lost if the ice flag or the width reads back
    // differently, or if there was a source record, whose spacing and aspect then go nowhere. A
    // blank BIN of 80 columns shows none of these and so must have no note.
    EXPECT_EQ(back.picture.ice != c.picture.ice || back.picture.width != c.picture.width || c.from.has_value(), lost);
  }
  // A size XBin's header cannot hold is refused, not cut.
  Notes notes;
  // The header holds width and height in two bytes each, so 65535 is the most; 70000 rows would
  // come out as 4464 if they were cut to 16 bits.
  EXPECT_THROW(Encode(Format::XBin, TextPicture(1, 70000), std::nullopt, ConvertOptions{}, notes), InputError);
}

TEST(Sauce, ACommentBlockThatIsNotThereIsSaid) {
  Sauce s;
  s.comments = {"x"};
  std::vector<Byte> file = Bytes("text");
  const std::vector<Byte> record = EncodeSauce(s);
  file.insert(file.end(), record.begin(), record.end());
  // Index 4, after the four letters of "text", is the 1Ah that EncodeSauce puts first; index 5 is
  // the C of the comment block. The record itself still claims one comment, and it must be kept
  // even though its comments cannot be found.
  file[5] = 'X';  // "COMNT" becomes "XOMNT"
  Notes notes;
  const SauceSplit split = SplitSauce(file, notes);
  ASSERT_TRUE(split.sauce);
  EXPECT_TRUE(split.sauce->comments.empty());
  ASSERT_EQ(notes.lines.size(), 1u);
  EXPECT_NE(notes.lines[0].find("no comment block"), std::string::npos);
}

// Appends a record to raw picture data. The size is taken before anything is added, so that it
// counts the data alone; the type info fields stay at their defaults, which means a BIN's width
// comes from fileType.
std::vector<Byte> WithSauce(std::vector<Byte> data, Byte dataType, Byte fileType, Byte flags = 0) {
  Sauce s;
  s.dataType = dataType;
  s.fileType = fileType;
  s.flags = flags;
  s.fileSize = static_cast<std::uint32_t>(data.size());
  const std::vector<Byte> record = EncodeSauce(s);
  data.insert(data.end(), record.begin(), record.end());
  return data;
}

TEST(Sauce, WhatARecordSaysOfThePictureIsOneRuleForEveryReader) {
  struct Case {
    const char* name;
    Byte dataType, fileType;
    std::array<std::uint16_t, 4> tinfo;
    Byte flags;
    // An empty optional means the record says nothing on the matter and the reader falls back on
    // its own rule. A type info field of 0 counts as nothing said, as in the PCBoard and
    // TundraDraw cases.
    std::optional<int> columns, rows;
    bool ice, nineDot, dosAspect;
  };
  // The data and file type decide what the numbers mean. Character types give columns and rows,
  // except RIP, where 640 by 350 are pixels and must not become cells. BinaryText doubles its file
  // type, 20 to 40 columns. For XBin even the iCE flag is ignored.
  const Case cases[] = {
      {"ANSi", SauceCharacter, 1, {40, 30, 0, 0}, SauceIce | SauceSpacing9, 40, 30, true, true, false},
      {"PCBoard", SauceCharacter, 4, {100, 0, 0, 0}, SauceAspectDos, 100, std::nullopt, false, false, true},
      {"TundraDraw", SauceCharacter, 8, {0, 12, 0, 0}, 0, std::nullopt, 12, false, false, false},
      {"RIP script gives pixels", SauceCharacter, 3, {640, 350, 16, 0}, 0, std::nullopt, std::nullopt, false, false, false},
      {"BinaryText", SauceBinaryText, 20, {0, 0, 0, 0}, SauceIce, 40, std::nullopt, true, false, false},
      {"XBin's header says it all", SauceXBin, 0, {80, 25, 0, 0}, SauceIce, std::nullopt, std::nullopt, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sauce s;
    s.dataType = c.dataType, s.fileType = c.fileType, s.tinfo = c.tinfo, s.flags = c.flags;
    const SauceLayout layout = LayoutOf(s);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.ice, c.ice);
    EXPECT_EQ(layout.nineDot, c.nineDot);
    EXPECT_EQ(layout.dosAspect, c.dosAspect);
  }
  // Every reader that takes its width from a record takes it the same way.
  Sauce ansi;
  ansi.dataType = SauceCharacter, ansi.fileType = SauceAnsiFileType, ansi.tinfo = {40, 0, 0, 0}, ansi.flags = SauceIce;
  // The escape ends at T, which is no hex digit, so the file begins with the byte 18h, then the
  // name, then a single x as its content.
  std::vector<Byte> tundra = Bytes("\x18TUNDRA24x");
  // The same ANSI record is put behind each content, so the width of 40 and the ice flag can come
  // from nothing but the record.
  for (const auto& [format, content] : std::vector<std::pair<Format, std::vector<Byte>>>{
           {Format::Ansi, Bytes("x")}, {Format::Pcb, Bytes("x")}, {Format::Tnd, tundra}}) {
    SCOPED_TRACE(FormatName(format));
    std::vector<Byte> file = content;
    const std::vector<Byte> record = EncodeSauce(ansi);
    file.insert(file.end(), record.begin(), record.end());
    Notes notes;
    const SaucedPicture p = Decode(format, file, std::nullopt, notes);
    EXPECT_EQ(p.picture.width, 40);
    EXPECT_TRUE(p.picture.ice);
    EXPECT_EQ(p.picture.At(0, 0).ch, 'x');
  }
}

TEST(Bin, TheWidthComesFromTheOptionTheRecordOrTheSize) {
  struct Case {
    const char* name;
    std::vector<Byte> file;
    std::optional<int> width;
    int cols, rows;
    bool ice;
  };
  const std::vector<Byte> cells4000(4000, 0x41), cells8000(8000, 0x41), cells6400(6400, 0x41);
  // Rows follow from size and width, at two bytes a cell and rounded up: 8000 / 320 is 25, 6400 /
  // 80 is 80, and 4000 / 320 is 12.5, so 13. A given width goes before the record, and the record
  // before the guess from the size.
  const Case cases[] = {
      {"4000 bytes: 80 columns", cells4000, std::nullopt, 80, 25, false},
      {"any other size: 160", cells8000, std::nullopt, 160, 25, false},
      {"the record's file type is half the width", WithSauce(cells6400, SauceBinaryText, 20, SauceIce), std::nullopt,
       40, 80, true},
      {"a record of 4000 bytes still counts", WithSauce(cells4000, SauceBinaryText, 80), std::nullopt, 160, 13, false},
      {"--width over the record", WithSauce(cells6400, SauceBinaryText, 20), 80, 80, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notes notes;
    const SaucedPicture p = Decode(Format::Bin, c.file, c.width, notes);
    EXPECT_EQ(p.picture.width, c.cols);
    EXPECT_EQ(p.picture.height, c.rows);
    EXPECT_EQ(p.picture.ice, c.ice);
  }
}

TEST(Bin, AShortLastRowAndALoneByteAreSaid) {
  // 201 bytes are 100 whole cells and one byte over. At 80 columns the second row gets 20 cells,
  // columns 0 to 19, so column 20 is the first padded one.
  std::vector<Byte> file(2 * 100 + 1, 0x41);
  Notes notes;
  const SaucedPicture p = Decode(Format::Bin, file, 80, notes);
  EXPECT_EQ(p.picture.height, 2);
  EXPECT_EQ(p.picture.At(19, 1), (TextCell{0x41, 0x41}));
  EXPECT_EQ(p.picture.At(20, 1), BlankCell);
  ASSERT_EQ(notes.lines.size(), 2u);
  EXPECT_EQ(notes.lines[0], "its last byte is a character without an attribute: left out");
  EXPECT_EQ(notes.lines[1], "its last row holds 20 cells of 80: the rest are blanks");
}

TEST(XBin, RunsPaletteAndFontAreRead) {
  // 4x2 cells: a run of pairs, a character run, an attribute run, a run of one cell.
  std::vector<Byte> file = {'X', 'B', 'I', 'N', 0x1A, 4, 0, 2, 0, 8, XBinPalette | XBinFont | XBinCompressed};
  for (int i = 0; i < 48; ++i) file.push_back(static_cast<Byte>(i));  // not the VGA's palette
  file.insert(file.end(), 8 * 256, 0x00);                               // an 8-line font
  // The top two bits of a coding byte choose the kind of run and the low six hold its length less
  // one. So 01h is two plain pairs, 41h two cells of one character, 81h two of one attribute, and
  // C1h two equal cells.
  file.insert(file.end(), {0x01, 'a', 0x1F, 'b', 0x2E});                // two plain pairs
  file.insert(file.end(), {0x41, 'c', 0x01, 0x02});                     // 'c' in attributes 1, 2
  file.insert(file.end(), {0x81, 0x4F, 'd', 'e'});                      // 'd', 'e' in 4Fh
  file.insert(file.end(), {0xC1, 'f', 0x70});                           // "ff" in 70h
  Notes notes;
  const SaucedPicture p = Decode(Format::XBin, file, std::nullopt, notes);
  ASSERT_EQ(p.picture.width, 4);
  ASSERT_EQ(p.picture.height, 2);
  const std::vector<TextCell> expected = {{'a', 0x1F}, {'b', 0x2E}, {'c', 0x01}, {'c', 0x02},
                                          {'d', 0x4F}, {'e', 0x4F}, {'f', 0x70}, {'f', 0x70}};
  EXPECT_EQ(p.picture.cells, expected);
  EXPECT_TRUE(notes.lines.empty());
  ASSERT_TRUE(p.picture.palette && p.picture.font);
  // Colour 1 is bytes 3 to 5 of the palette. Going from 6 to 8 bits multiplies such small values
  // by four: 3, 4, 5 become 12, 16, 20.
  EXPECT_EQ((*p.picture.palette)[1], (pc::Rgb{12, 16, 20}));  // 6-bit 3, 4, 5
  EXPECT_EQ(p.picture.font->height, 8);

  // XBin output carries both; a BIN says it cannot.
  ConvertOptions options;
  options.date = "20240101";
  const std::vector<Byte> again = Encode(Format::XBin, p.picture, p.sauce, options, notes);
  EXPECT_TRUE(notes.lines.empty());
  const SaucedPicture back = Decode(Format::XBin, again, std::nullopt, notes);
  EXPECT_EQ(back.picture.palette, p.picture.palette);
  EXPECT_EQ(back.picture.font->rows, p.picture.font->rows);
  // Called for its notes alone; the file is dropped. The list was empty until here, so the two
  // lines expected next also show that reading the XBin back added none.
  Encode(Format::Bin, p.picture, p.sauce, options, notes);
  ASSERT_EQ(notes.lines.size(), 2u);
  EXPECT_EQ(notes.lines[0], "its own palette is not carried by a bin output: the VGA's colours stand for it (PNG and XBin keep it)");
  EXPECT_EQ(notes.lines[1], "its own font is not carried by a bin output: the VGA's glyphs stand for it (PNG and XBin keep it)");
}

TEST(XBin, WrittenCodedWhereThatIsSmaller) {
  // Art: runs of equal cells, of one character in several colours and of one
  // colour in several characters, between busy cells.
  TextPicture art(80, 6);
  for (int r = 0; r < art.height; ++r) {
    for (int c = 0; c < art.width; ++c) {
      // Five bands of 16 columns: equal cells, one character in changing colours, changing
      // characters in one colour, cells where both change, and blanks. Together they give each
      // kind of XBin run something to code, plus a stretch where coding does not pay.
      const int band = c / 16;
      art.At(c, r) = band == 0   ? TextCell{0xB0, 0x17}
                     : band == 1 ? TextCell{0xDB, static_cast<Byte>(c % 7 + 1)}
                     : band == 2 ? TextCell{static_cast<Byte>('a' + c % 26), 0x4E}
                     : band == 3 ? TextCell{static_cast<Byte>(c * 7 + r), static_cast<Byte>(c * 13 + r)}
                                 : TextCell{' ', static_cast<Byte>(r % 2 ? 0x07 : 0x70)};
    }
  }
  ConvertOptions options;
  options.sauce = false;
  for (const auto& [p, worth] : std::vector<std::pair<TextPicture, bool>>{{art, true}, {EveryCell(), false}}) {
    SCOPED_TRACE(worth ? "art" : "busy");
    Notes notes;
    const std::vector<Byte> file = Encode(Format::XBin, p, std::nullopt, options, notes);
    // Byte 10 of the header holds the flags. The busy picture must come without the coded bit,
    // which shows that the writer compares sizes and does not code regardless.
    const bool coded = (file[10] & XBinCompressed) != 0;
    EXPECT_EQ(coded, worth);
    EXPECT_LE(file.size(), XBinHeaderBytes + p.cells.size() * 2);
    if (coded) {
      // For the 480 cells of the art the limit is 11 + 480 = 491 bytes, against 971 if stored
      // plainly.
      EXPECT_LT(file.size(), XBinHeaderBytes + p.cells.size());  // under half
    }
    const SaucedPicture back = Decode(Format::XBin, file, std::nullopt, notes);
    EXPECT_EQ(back.picture.cells, p.cells);
    EXPECT_TRUE(notes.lines.empty());
  }
}

TEST(Fit, CutsAndPadsOnlyWhenAsked) {
  TextPicture tall(80, 40);
  tall.At(5, 30) = {'x', 0x07};
  Notes notes;
  FitOptions options;
  EXPECT_THROW(
      {
        try {
          FitToScreen(tall, options, notes);
        } catch (const InputError& e) {
          EXPECT_STREQ(e.what(), "it is 80x40 cells and a .gyf 80x25: give --crop (and --row or --column to choose the part)");
          // The inner catch checks the message, and rethrowing lets EXPECT_THROW check the type.
          // Without it the outer macro would see no exception and fail.
          throw;
        }
      },
      InputError);
  // Naming a row is consent to cutting, as crop itself is still unset here. Rows count from 1 in
  // the options and from 0 in At: the x in row 30 is the 31st, and with row 16 as the first it
  // lands in row 15.
  options.row = 16;
  TextPicture screen = FitToScreen(tall, options, notes);
  EXPECT_EQ(screen.At(5, 15), (TextCell{'x', 0x07}));
  ASSERT_EQ(notes.lines.size(), 1u);
  // 15 rows of 80 cells fall away, which makes the 1200. The x lies inside the kept part, so none
  // of the lost cells held anything.
  EXPECT_EQ(notes.lines[0], "cut to columns 1-80 and rows 16-40 of its 80x40: 1200 cells left out, 0 of them not black");

  // A smaller picture is padded without being asked, and that is said.
  const TextPicture narrow(40, 30);
  options = FitOptions{};
  notes = Notes{};
  EXPECT_THROW(FitToScreen(narrow, options, notes), InputError);  // still 5 rows too tall
  // With leave to cut, both steps happen and both are reported, cutting first: 30 rows become 25,
  // then the 40 columns are padded to 80.
  options.crop = true;
  screen = FitToScreen(narrow, options, notes);
  EXPECT_TRUE(screen.IsScreen());
  ASSERT_EQ(notes.lines.size(), 2u);
  EXPECT_EQ(notes.lines[1], "padded columns 41-80 with blanks");
  notes = Notes{};
  EXPECT_TRUE(FitToScreen(TextPicture(80, 24), FitOptions{}, notes).IsScreen());
  EXPECT_EQ(notes.lines, std::vector<std::string>{"padded rows 25 with blanks"});
  // The picture has 30 rows, so a part starting at row 31 would be empty. That is refused even
  // though cropping is allowed.
  options.row = 31;
  EXPECT_THROW(FitToScreen(narrow, options, notes), InputError);
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(BadInput, ClearMessages) {
  std::vector<Byte> truncated = WithSauce(std::vector<Byte>(4000, 1), SauceBinaryText, 40);
  // Without comments the file is 4000 bytes, the 1Ah, and a record of 128, together 4129. Taking
  // off 30 leaves 4099, so the record begins at offset 4001 and 98 of its bytes remain.
  truncated.resize(truncated.size() - 30);
  // The header promises 80 * 25 cells, uncoded, but a single pair follows.
  std::vector<Byte> xbinShort = {'X', 'B', 'I', 'N', 0x1A, 80, 0, 25, 0, 16, 0, 'a', 7};
  // C2h stands for three equal cells, one more than the 2x1 picture holds. The reader must stop
  // there instead of writing past the end.
  std::vector<Byte> xbinRunPastEnd = {'X', 'B', 'I', 'N', 0x1A, 2, 0, 1, 0, 16, XBinCompressed, 0xC2, 'a', 7};
  std::vector<Byte> xbinNoWidth = {'X', 'B', 'I', 'N', 0x1A, 0, 0, 25, 0, 16, 0};
  struct Case {
    Format format;
    std::vector<Byte> file;
    const char* message;
  };
  // The last case is about work, not size. The x in row 50001 stays under the row limit; an
  // erasure over 50001 rows of 80 covers 4000080 cells, so sixteen stay below 67108864 and the
  // seventeenth, at 68001360, goes over.
  const Case cases[] = {
      {Format::Bin, truncated, "its SAUCE record at byte 4001 is cut short: 98 of its 128 bytes are there"},
      {Format::Bin, WithSauce(std::vector<Byte>(4000, 1), SauceBinaryText, 0), "its SAUCE record gives a width of 0"},
      {Format::Bin, {}, "it holds no cells"},
      {Format::Gyf, std::vector<Byte>(3999, 0), "a .gyf picture is 4000 bytes, this file only 3999"},
      {Format::XBin, Bytes("XBIN"), "it is no XBin picture: it does not begin with \"XBIN\" and 1Ah"},
      {Format::XBin, xbinNoWidth, "its header gives a width of 0"},
      {Format::XBin, xbinShort, "its cells end after 1 of 2000"},
      {Format::XBin, xbinRunPastEnd, "a run of its coded cells goes past the last cell"},
      {Format::Ansi, Bytes("\x1b[2J\x1b[0m"), "its text writes no cell"},
      {Format::Ansi, Bytes("\x1b[1;"), "its text writes no cell"},
      {Format::Ansi, Bytes("\x1b[65535;1Hx"), "it grows past 52428 rows, more than gyfconv takes"},
      {Format::Ansi, Bytes("\x1b[50000Bx" + Repeat("\x1b[2J", 17)),
       "it erases more than 67108864 cells, which no picture needs"},
  };
  for (const Case& c : cases) {
    Notes notes;
    try {
      Decode(c.format, c.file, std::nullopt, notes);
      // Reached when Decode returns normally. An exception of another type is not caught here, and
      // gtest reports it as a failure of the test.
      ADD_FAILURE() << "read without complaint: " << c.message;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Formats, NamesAndExtensions) {
  EXPECT_EQ(FormatOfPath("a/b.GYF"), Format::Gyf);
  EXPECT_EQ(FormatOfPath("x.xb"), Format::XBin);
  EXPECT_EQ(FormatOfPath("x.ans"), Format::Ansi);
  EXPECT_EQ(FormatOfPath("notes.txt"), Format::Utf8);
  // A dot in a directory name is not an extension, so a file without one gives no format, just as
  // an unknown extension does.
  EXPECT_EQ(FormatOfPath("dir.d/file"), std::nullopt);
  EXPECT_EQ(FormatOfPath("x.jpg"), std::nullopt);
  EXPECT_EQ(FormatFromName("ANSI"), Format::Ansi);
  EXPECT_FALSE(CanRead(Format::Png));
  for (const char* text : {"a.asc", "FILE_ID.DIZ", "x.nfo"}) EXPECT_EQ(FormatOfPath(text), Format::Ansi) << text;
  EXPECT_EQ(FormatOfPath("x.adf"), Format::Adf);
  EXPECT_EQ(FormatOfPath("x.idf"), Format::Idf);
  EXPECT_EQ(FormatOfPath("x.tnd"), Format::Tnd);
  EXPECT_EQ(FormatOfPath("x.pcb"), Format::Pcb);
  EXPECT_FALSE(CanWrite(Format::Adf));
  EXPECT_TRUE(CanWrite(Format::XBin));
}

TextPicture Numbered(int width, int height) {
  TextPicture p(width, height);
  // Character and attribute both change from cell to cell, so a shifted or swapped cell shows up
  // and no runs arise by chance. The attribute wraps as a byte: cell 24 gives 264, stored as 8.
  for (std::size_t i = 0; i < p.cells.size(); ++i) p.cells[i] = {static_cast<Byte>('a' + i % 26), static_cast<Byte>(i * 11)};
  return p;
}

TEST(ArtFormats, ArtWorxAndIceDrawKeepTheirFontAndPalette) {
  const std::vector<Byte> palette = ShuffledPalette6(), font = CodeFont(16);
  TextPicture runs = Numbered(10, 4);
  for (int c = 2; c < 9; ++c) runs.At(c, 1) = {'=', 0x4E};  // a run for iCE Draw's coding
  // A cell that looks like the run marker has to be coded by other means than a plain pair, and
  // the reader must give it back as a cell instead of taking it for the start of a run.
  runs.At(0, 3) = {0x01, 0x00};                           // the pair that begins runs, as a cell
  const struct {
    Format format;
    TextPicture picture;
    std::vector<Byte> file;
  } cases[] = {{Format::Adf, Numbered(80, 3), AdfFile(Numbered(80, 3), palette, font)},
               {Format::Idf, runs, IdfFile(runs, font, palette)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    Notes notes;
    const SaucedPicture p = Decode(c.format, c.file, std::nullopt, notes);
    EXPECT_EQ(p.picture.width, c.picture.width);
    EXPECT_EQ(p.picture.cells, c.picture.cells);
    EXPECT_TRUE(p.picture.ice);
    ASSERT_TRUE(p.picture.palette);
    // The test palette has the VGA's first and last colours exchanged, so a reader that returned
    // the standard palette, or ignored the order in the file, would fail here.
    EXPECT_EQ((*p.picture.palette)[0], pc::VgaPalette[15]);
    EXPECT_EQ((*p.picture.palette)[15], pc::VgaPalette[0]);
    ASSERT_TRUE(p.picture.font);
    EXPECT_EQ(p.picture.font->rows, font);
    EXPECT_TRUE(notes.lines.empty());
    // 100 bytes cannot even hold the font, which takes 16 * 256 = 4096, so both readers have to
    // notice the early end.
    std::vector<Byte> cut(c.file.begin(), c.file.begin() + 100);
    EXPECT_THROW(Decode(c.format, cut, std::nullopt, notes), InputError);
  }
}

TEST(ArtFormats, TundraDrawsIn24BitColoursAtPositions) {
  std::vector<Byte> file = Bytes("\x18TUNDRA24A");
  // Command 2 is followed by a character and four bytes of foreground, the first unused and then
  // red, green and blue. Command 6 has a foreground and a background, and command 1 a row and a
  // column of four bytes each, high byte first and counted from 0.
  file.insert(file.end(), {2, 'B', 0, 255, 85, 85});                // light red, one of the 16
  file.insert(file.end(), {6, 'C', 0, 1, 2, 3, 0, 200, 100, 50});   // both outside them
  file.insert(file.end(), {1, 0, 0, 0, 2, 0, 0, 0, 5, 'D'});        // row 3, column 6
  Notes notes;
  const SaucedPicture p = Decode(Format::Tnd, file, std::nullopt, notes);
  ASSERT_EQ(p.picture.width, 80);
  ASSERT_EQ(p.picture.height, 3);
  EXPECT_EQ(p.picture.At(0, 0), (TextCell{'A', 0x07}));
  EXPECT_EQ(p.picture.At(1, 0), (TextCell{'B', 0x0C}));
  EXPECT_EQ(p.picture.At(2, 0), (TextCell{'C', 0x60}));  // the nearest: black on brown
  // D follows the position as a bare character, so it keeps the colours last set, those of C.
  EXPECT_EQ(p.picture.At(5, 2), (TextCell{'D', 0x60}));
  // A colour that is one of the 16 needs no RGB of its own, so B has an empty entry; C keeps its
  // exact colours next to the nearest attribute.
  EXPECT_EQ(p.picture.rgb.at(1), CellRgb{});
  EXPECT_EQ(p.picture.rgb.at(2), (CellRgb{0x010203, 0xC86432}));
  EXPECT_TRUE(p.picture.ice);
  // Takes off the D and three of the four column bytes, so the file ends inside the position
  // command. The second refusal is for a header without its leading 18h.
  file.resize(file.size() - 4);
  EXPECT_THROW(Decode(Format::Tnd, file, std::nullopt, notes), InputError);
  EXPECT_THROW(Decode(Format::Tnd, Bytes("TUNDRA24"), std::nullopt, notes), InputError);
}

TEST(ArtFormats, PcBoardColourCodesPositionsAndClearing) {
  Notes notes;
  // The colour code works in either case of its letter. The position counts columns from 1, so 5
  // puts the Y at index 4, on the row the CR LF led to, and it still has the colour 07h.
  SaucedPicture p = Decode(Format::Pcb, Bytes("@X1FHi@x07!\r\n@POS:5@Y@USER@"), std::nullopt, notes);
  EXPECT_EQ(p.picture.At(0, 0), (TextCell{'H', 0x1F}));
  EXPECT_EQ(p.picture.At(2, 0), (TextCell{'!', 0x07}));
  EXPECT_EQ(p.picture.At(4, 1), (TextCell{'Y', 0x07}));
  EXPECT_EQ(p.picture.At(5, 1), (TextCell{'@', 0x07}));  // codes it does not know are text
  // Clearing takes the written text away and sends the cursor back to the top left, but the colour
  // 4Eh stays in force for the Z. The erased cells become ordinary blanks and do not take on that
  // colour.
  p = Decode(Format::Pcb, Bytes("gone\r\n@X4Eall@CLS@Z"), std::nullopt, notes);
  EXPECT_EQ(p.picture.At(0, 0), (TextCell{'Z', 0x4E}));
  EXPECT_EQ(p.picture.At(1, 0), BlankCell);
  EXPECT_EQ(p.picture.At(0, 1), BlankCell);
}

}  // namespace
