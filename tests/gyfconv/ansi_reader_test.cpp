// The ANSI interpreter on small hand-written texts, one behaviour a case:
// what lands in which cell, in which colours, and what is said.
#include <gtest/gtest.h>

#include "tests/gyfconv/picture_fixtures.h"
#include "tools/gyfconv/ansi_reader.h"
#include "tools/gyfconv/convert.h"

namespace {

using namespace gyfconv;
using gyfconv::testing::Bytes;

// A file read as the command reads it: its record split off first.
SaucedPicture Interpret(const std::vector<Byte>& file, TextEncoding encoding, std::optional<int> width, Notes& notes) {
  // Only Utf8 picks the UTF-8 path; any other encoding is read as plain ANSI. The width goes on as
  // given, so an empty one leaves the choice to the file's record or the default.
  return Decode(encoding == TextEncoding::Utf8 ? Format::Utf8 : Format::Ansi, file, width, notes);
}

// The characters of each row, trailing blanks left off.
std::vector<std::string> Rows(const TextPicture& p) {
  // One string per row of the picture, empty rows included, so comparing the result with a list
  // checks the height as well as the text.
  std::vector<std::string> rows;
  for (int r = 0; r < p.height; ++r) {
    std::string row;
    for (int c = 0; c < p.width; ++c) row += static_cast<char>(p.At(c, r).ch);
    // In an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased and "" remains. Only 20h is trimmed: 00h and FFh stay, though they may look blank.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// One row of the table below. The two defaults stand last so that most cases can leave them out; a
// case that sets the encoding must give its width too.
struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> rows;
  int width = 80;
  TextEncoding encoding = TextEncoding::Cp437;
};

// Erased rows still count towards the height, hence the "" entries after ED and EL. In the CUD
// case, b lands at column 1 of row 3, two up puts c at column 2 of row 1, five right puts d at
// column 8, and three left from column 9 puts e at column 6.
TEST(AnsiReader, CursorMovesLinesAndErasing) {
  // Some literals are split, as in "\x1b" "7", because a \x escape takes in every hex digit that
  // follows it. The text with 00h needs its length of 4 spelled out, or it would end at its first
  // byte.
  const Case cases[] = {
      {"CR LF, and LF alone, start a new line", "ab\r\ncd\nef\rE", {"ab", "cd", "Ef"}},
      {"a glyph in the last column wraps at once", "abcdef", {"abcd", "ef"}, 4},
      {"so a full row and CR LF leave a row empty", "abcd\r\nx", {"abcd", "", "x"}, 4},
      {"UTF-8 text wraps at the next glyph, as a terminal", "abcd\nx", {"abcd", "x"}, 4, TextEncoding::Utf8},
      {"and still wraps a long line", "abcdef", {"abcd", "ef"}, 4, TextEncoding::Utf8},
      {"CUD, CUU, CUF, CUB", "a\x1b[3Bb\x1b[2Ac\x1b[5Cd\x1b[3De", {"a", "  c   e d", "", " b"}},
      {"moves stop at the edges", "\x1b[9Aa\x1b[9Db\x1b[99Cc", {"b" + std::string(8, ' ') + "c"}, 10},
      {"a move of 0 moves one", "ab\x1b[0Dc", {"ac"}},
      {"CUP and HVP, from 1, default home", "\x1b[3;5Hx\x1b[Hy\x1b[2;2fz", {"y", " z", "    x"}},
      {"CHA, CNL and CPL", "abc\x1b[2Gx\x1b[2Ey\x1b[Fz", {"axc", "z", "y"}},
      {"CSI s and u save and restore the position", "ab\x1b[s\x1b[3;3Hx\x1b[uc", {"abc", "", "  x"}},
      {"so do ESC 7 and ESC 8", "ab\x1b" "7\x1b[3;3Hx\x1b" "8c", {"abc", "", "  x"}},
      {"TAB goes to the next multiple of 8", "a\tb\tc", {"a       b       c"}},
      {"ED 0 erases from the cursor to the end", "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[J", {"aaaa", "bb", ""}},
      {"ED 1 from the start to the cursor", "aaaa\r\nbbbb\r\ncccc\x1b[2;3H\x1b[1J", {"", "   b", "cccc"}},
      {"ED 2 erases all and goes home", "aaaa\r\nbbbb\x1b[2Jx", {"x", ""}},
      {"EL 0, 1 and 2", "abcdef\x1b[1;3H\x1b[K\r\nabcdef\x1b[2;3H\x1b[1K\r\nabcdef\x1b[2K", {"ab", "   def", ""}},
      {"control codes other than TAB, LF, CR, 1Ah and ESC are glyphs", std::string("\x00\x07\x08\x7f", 4),
       {std::string("\x00\x07\x08\x7f", 4)}},
      {"1Ah ends the text", "ab\x1a" "cd", {"ab"}},
      {"unknown sequences are skipped whole", "\x1b[?7ha\x1b[1;2;3tb\x1b(Bc\x1b" "cd", {"abcd"}},
  };
  for (const Case& c : cases) {
    // Names the case in any failure inside the loop, since all cases share the same two
    // expectations.
    SCOPED_TRACE(c.name);
    Notes notes;
    const SaucedPicture p = Interpret(Bytes(c.text), c.encoding, c.width, notes);
    EXPECT_EQ(p.picture.width, c.width);
    EXPECT_EQ(Rows(p.picture), c.rows);
  }
}

// Three kinds are skipped here: a private mode, a t with three parameters where the colour form
// has four, and a character set choice. They share one note, which gives the total and quotes only
// the earliest.
TEST(AnsiReader, SkippedSequencesAreCountedWithTheFirst) {
  Notes notes;
  Interpret(Bytes("\x1b[?7ha\x1b[1;2;3tb\x1b(Bc"), TextEncoding::Cp437, std::nullopt, notes);
  ASSERT_EQ(notes.lines.size(), 1u);
  EXPECT_EQ(notes.lines[0],
            "3 escape sequences that gyfconv does not follow were skipped (the first: ESC[?7h at byte 0)");
}

// Offsets in the notes count bytes of the file from 0, escape bytes included. In the first case
// the closed sequence fills bytes 2 to 8 and cd bytes 9 and 10, so the open one starts at 11. The
// long one is ESC, [, 5000 zeros and ";31m", 5006 bytes in all.
TEST(AnsiReader, ABrokenTextIsReadAsFarAsItGoes) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> rows;
    std::string note;
  } cases[] = {
      {"the text ends inside a sequence", "ab\x1b[1;31mcd\x1b[1;3", {"abcd"},
       "the text ends inside the escape sequence at byte 11, which never ends: what stands before it is converted"},
      {"right after its ESC", "ab\x1b", {"ab"},
       "the text ends inside the escape sequence at byte 2, which never ends: what stands before it is converted"},
      {"1Ah ends the text inside one", "x\x1b[1;\x1a" "SAUCE", {"x"},
       "the text ends inside the escape sequence at byte 1, which never ends: what stands before it is converted"},
      {"a byte that cannot stand in one breaks it off", "ab\x1b[12\nmcd", {"ab", "mcd"},
       "1 escape sequence broken off by a byte that cannot stand in one was left out, and that byte read as text "
       "(the first: ESC[12 at byte 2, by 0Ah at byte 6)"},
      {"so does a control code after ESC", "a\x1b\nb\x1b(\xb1", {"a", "b\xb1"},
       "2 escape sequences broken off by a byte that cannot stand in one were left out, and that byte read as text "
       "(the first: ESC at byte 1, by 0Ah at byte 2)"},
      {"a long sequence that ends is followed", "ab\x1b[" + std::string(5000, '0') + ";31mcd", {"abcd"},
       "1 escape sequence longer than 64 bytes, which no art needs, was followed all the same (the first: 5006 bytes "
       "at byte 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Notes notes;
    const SaucedPicture p = Interpret(Bytes(c.text), TextEncoding::Cp437, std::nullopt, notes);
    EXPECT_EQ(Rows(p.picture), c.rows);
    // Comparing the whole list also fails on a second note, so each case must give exactly one.
    EXPECT_EQ(notes.lines, std::vector<std::string>{c.note});
  }
  // The colours of what was followed hold: the long sequence's 31 is red.
  Notes notes;
  // The hundred zeros are a single parameter of value 0, a reset, so 31 then acts on the default
  // colours: red ink on black, 04h.
  const SaucedPicture p = Interpret(Bytes("\x1b[" + std::string(100, '0') + ";31mc"), TextEncoding::Cp437, 80, notes);
  EXPECT_EQ(p.picture.At(0, 0), (TextCell{'c', 0x04}));
}

// Colours carry over from letter to letter until something changes them, so the sequences depend
// on their order. D, for instance, keeps C's green and blink and only adds reverse. An attribute
// holds the ink in its low four bits and the paper above them.
TEST(AnsiReader, SgrColours) {
  Notes notes;
  const SaucedPicture p = Interpret(Bytes("\x1b[1;31;44mA\x1b[0mB\x1b[5;32mC\x1b[7mD"
                                         "\x1b[0;93;105mE\x1b[38;5;196mF\x1b[38;2;255;85;85;48;2;0;0;170mG"
                                         "\x1b[mH\x1b[4;36mI\x1b[1;22;39;49mJ\x1b[5;25;7;27;33mK"
                                         "\x1b[0;10;20;200t\x1b[1;250;240;10tL\x1b[37mM\x1b[0mN"),
                                   TextEncoding::Cp437, std::nullopt, notes);
  // The index is the column in row 0, so the entries must stay in the order in which the letters
  // are written.
  const std::vector<std::pair<char, Byte>> expected = {
      {'A', 0x1C},  // bright red on blue: ANSI's red 1 and blue 4 are the PC's 4 and 1
      {'B', 0x07},  // SGR 0
      {'C', 0x82},  // blink, green
      {'D', 0xA0},  // reverse: black on green, still blinking
      {'E', 0xDE},  // 93 bright yellow, 105 bright magenta background: bit 7 set, iCE
      {'F', 0xD4},  // 38;5;196 is no VGA colour: the nearest, red
      {'G', 0x1C},  // 38;2 and 48;2 of the VGA's own light red and blue
      {'H', 0x07},  // SGR with no parameter is SGR 0
      {'I', 0x03},  // underline has no room in a cell: cyan alone
      {'J', 0x07},  // 22, 39, 49 undo bold and the colours
      {'K', 0x06},  // 25 and 27 undo blink and reverse
      {'L', 0x1E},  // 24-bit art's own colours: the nearest, yellow on blue
      {'M', 0x17},  // the 16 again for the ink; the 24-bit paper stays
      {'N', 0x07},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(p.picture.At(static_cast<int>(i), 0), (TextCell{static_cast<Byte>(expected[i].first), expected[i].second}))
        << expected[i].first;
  }
  EXPECT_TRUE(p.picture.ice);
  EXPECT_EQ(notes.lines, std::vector<std::string>{
                             "1 SGR attribute that a text cell has no room for was left out (the first: 4)"});
  // Colours outside the 16 are kept beside the nearest; the VGA's own need no keeping.
  const auto rgbOf = [&](int col) { return p.picture.rgb.at(static_cast<std::size_t>(col)); };
  // The ink comes first and the paper second. F has only its ink outside the 16, so its paper, the
  // 105 carried over from E, is NoRgb.
  EXPECT_EQ(rgbOf(5), (CellRgb{0xFF0000, NoRgb}));
  EXPECT_EQ(rgbOf(6), CellRgb{});
  // In the t sequences a leading 1 sets the ink and a leading 0 the paper: 250, 240, 10 is FAF00Ah
  // and 10, 20, 200 is 0A14C8h.
  EXPECT_EQ(rgbOf(11), (CellRgb{0xFAF00A, 0x0A14C8}));
  // The 37 drops only the ink's 24-bit value, so the paper set for L is still kept here.
  EXPECT_EQ(rgbOf(12), (CellRgb{NoRgb, 0x0A14C8}));
  EXPECT_EQ(rgbOf(13), CellRgb{});
}

// No character is written on the second row, yet the erase alone makes it part of the picture. Its
// blanks take the current colours: 44 is blue paper, 1 in the PC's order, under the default ink 7,
// hence 17h.
TEST(AnsiReader, ErasingPaintsTheBackground) {
  Notes notes;
  const SaucedPicture p = Interpret(Bytes("x\r\n\x1b[44m\x1b[2K"), TextEncoding::Cp437, 4, notes);
  // Stops the test here if the row is missing, since the loop then reads cells from it.
  ASSERT_EQ(p.picture.height, 2);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(p.picture.At(c, 1), (TextCell{' ', 0x17}));
}

TEST(AnsiReader, SauceGivesWidthLinesAndIce) {
  std::vector<Byte> file = Bytes(std::string(45, 'x'));
  Sauce s;
  s.dataType = SauceCharacter;
  s.fileType = SauceAnsiFileType;
  // Columns, then lines. At 40 columns the 45 letters fill one row and leave five on the next, and
  // the picture is still 30 rows high because the record says so.
  s.tinfo = {40, 30, 0, 0};
  s.flags = SauceIce;
  const std::vector<Byte> record = EncodeSauce(s);
  file.insert(file.end(), record.begin(), record.end());
  Notes notes;
  SaucedPicture p = Interpret(file, TextEncoding::Cp437, std::nullopt, notes);
  EXPECT_EQ(p.picture.width, 40);
  EXPECT_EQ(p.picture.height, 30);
  EXPECT_TRUE(p.picture.ice);
  EXPECT_EQ(Rows(p.picture)[1], "xxxxx");
  // A width given by the caller wins over the record's 40, so all 45 letters now fit on one row.
  p = Interpret(file, TextEncoding::Cp437, 80, notes);
  EXPECT_EQ(Rows(p.picture)[0], std::string(45, 'x'));
}

TEST(AnsiReader, Utf8CharactersThroughTheCp437Table) {
  Notes notes;
  // The characters start at bytes 0, 2, 5 and 8; the lone FFh is byte 10, the blank 11, the x 12
  // and the last character 13. C2h A0h, the no-break space, maps to FFh, so it and the stray byte
  // give the same cell value.
  const SaucedPicture p = Interpret(Bytes("\xc3\xa9\xe2\x98\xba\xe2\x96\x91\xc2\xa0\xff x\xf0\x9f\x98\x80"),
                                   TextEncoding::Utf8, std::nullopt, notes);
  EXPECT_EQ(Rows(p.picture)[0], "\x82\x01\xb0\xff\xff x?");
  ASSERT_EQ(notes.lines.size(), 2u);
  EXPECT_EQ(notes.lines[0], "1 character that CP437 lacks became '?' (the first: U+1F600 at byte 13)");
  EXPECT_EQ(notes.lines[1], "1 byte that is no UTF-8 was read as CP437 (the first at byte 10)");
}

// Depends on the UTF-8 reading putting off the wrap: after 80 characters the cursor is still on
// the same row, and CR LF moves down once. With a wrap at once, every full line would be followed
// by an empty row.
TEST(AnsiReader, GyfeditsTextExportReadsAsText) {
  // 25 lines of 80 CP437 bytes, each ended by CR LF: not UTF-8, and each line
  // exactly the width.
  std::string text;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) text += static_cast<char>(c == r ? 0xB1 : 'a' + r % 26);
    text += "\r\n";
  }
  Notes notes;
  const SaucedPicture p = Interpret(Bytes(text), TextEncoding::Utf8, std::nullopt, notes);
  ASSERT_TRUE(p.picture.IsScreen());
  EXPECT_EQ(p.picture.At(7, 7).ch, 0xB1);
  EXPECT_EQ(p.picture.At(8, 7).ch, 'h');
  ASSERT_EQ(notes.lines.size(), 1u);
  // A find result of 0 means the note starts with these words; what follows them is left
  // unchecked.
  EXPECT_EQ(notes.lines[0].find("25 bytes that are no UTF-8"), 0u);
}

}  // namespace
