// Code page 437 and UTF-8.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/cp437.h"

namespace {

using pc::Cp437ToUnicode;
using pc::Cp437ToUnicodeName;
using pc::UnicodeToCp437;

// Checks the tables between code page 437 and Unicode, and the UTF-8 coding that whole strings
// pass through. A byte has two Unicode forms: Cp437ToUnicode gives what the screen shows,
// Cp437ToUnicodeName a code point of its own. They differ for 00h and FFh, so only the name form
// can be turned back into every byte.
TEST(Cp437, KnownCodesShowTheirGlyphs) {
  struct Case {
    Byte code;
    char32_t display;
  };
  const Case cases[] = {
      {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x07, U'•'}, {0x08, U'◘'}, {0x0A, U'◙'}, {0x0D, U'♪'},
      {0x0F, U'☼'}, {0x10, U'►'}, {0x11, U'◄'}, {0x13, U'‼'}, {0x14, U'¶'}, {0x15, U'§'}, {0x16, U'▬'},
      {0x17, U'↨'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x1C, U'∟'}, {0x1F, U'▼'}, {0x20, U' '},  {0x41, U'A'},
      {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9B, U'¢'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xB1, U'▒'},
      {0xB2, U'▓'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'}, {0xC5, U'┼'}, {0xC9, U'╔'}, {0xCD, U'═'},
      {0xDB, U'█'}, {0xDC, U'▄'}, {0xDF, U'▀'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'},
      {0xFB, U'√'}, {0xFE, U'■'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.display) << std::hex << int{c.code};
    EXPECT_EQ(Cp437ToUnicodeName(c.code), c.display) << std::hex << int{c.code};
  }
}

TEST(Cp437, NulAndFFAreBlanksOnScreenButKeepTheirOwnNames) {
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U' ');
  EXPECT_EQ(Cp437ToUnicodeName(0x00), U'\0');
  EXPECT_EQ(Cp437ToUnicodeName(0xFF), U'\u00A0');
  // The screen form of FFh is a space, which would come back as 20h; the no-break space keeps the
  // two apart.
  EXPECT_EQ(UnicodeToCp437(U'\u00A0'), Byte{0xFF});
  EXPECT_EQ(UnicodeToCp437(U' '), Byte{0x20});
}

TEST(Cp437, NameFormRoundTripsEveryByte) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t cp = Cp437ToUnicodeName(static_cast<Byte>(b));
    // Two bytes sharing a code point could not both survive the way back.
    EXPECT_TRUE(seen.insert(cp).second) << "code point used twice: " << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(UnicodeToCp437(cp), Byte(b)) << std::hex << b;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The string holds all 256 bytes, NUL included, so the conversions must go by length and not
  // stop at a zero.
  EXPECT_EQ(pc::Utf8ToCp437(pc::Cp437ToUtf8(all)), all);
}

TEST(Cp437, InputAcceptsControlsAndLookAlikes) {
  // A control character and the glyph shown for it lead to the same byte: U+0007 and the bullet
  // both give 07h.
  EXPECT_EQ(UnicodeToCp437(U'\x07'), Byte{0x07});
  EXPECT_EQ(UnicodeToCp437(U'\x1B'), Byte{0x1B});
  EXPECT_EQ(UnicodeToCp437(U'\x7F'), Byte{0x7F});
  EXPECT_EQ(UnicodeToCp437(U'\u2219'), Byte{0xF9});
  EXPECT_EQ(UnicodeToCp437(U'\u00B7'), Byte{0xFA});
  // The dot operator has no byte of its own and is taken as the middle dot.
  EXPECT_EQ(UnicodeToCp437(U'\u22C5'), Byte{0xFA});
  // E1h shows as a sharp s, yet the Greek beta is accepted for it as well.
  EXPECT_EQ(UnicodeToCp437(U'β'), Byte{0xE1});
  EXPECT_EQ(UnicodeToCp437(U'Ω'), Byte{0xEA});
  EXPECT_EQ(UnicodeToCp437(U'\u2126'), Byte{0xEA});
  EXPECT_EQ(UnicodeToCp437(U'μ'), Byte{0xE6});
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'ø'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), std::nullopt);
  // One character without a byte fails the whole string; the part before it is not returned.
  EXPECT_EQ(pc::Utf8ToCp437("caf\xC3\xA9 \xE2\x82\xAC"), std::nullopt);  // € has no byte
}

TEST(Utf8, EncodesEveryLength) {
  struct Case {
    char32_t cp;
    std::string utf8;
  };
  // The cases cover one to four bytes. NUL is built with a length, because a plain literal would
  // give an empty string.
  const Case cases[] = {
      {U'A', "A"},
      {U'\0', std::string(1, '\0')},
      {U'é', "\xC3\xA9"},
      {U'█', "\xE2\x96\x88"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},     // a surrogate becomes U+FFFD
      {0x110000, "\xEF\xBF\xBD"},   // beyond Unicode too
  };
  for (const Case& c : cases) {
    std::string out;
    pc::AppendUtf8(out, c.cp);
    EXPECT_EQ(out, c.utf8) << std::hex << static_cast<unsigned>(c.cp);
  }
}

TEST(Utf8, DecodesAndSkipsMalformedBytesOneAtATime) {
  std::string_view text = "a\xC3\xA9\xE2\x96\x88\xF0\x9F\x98\x80";
  std::size_t pos = 0;
  EXPECT_EQ(pc::DecodeUtf8(text, pos), U'a');
  EXPECT_EQ(pc::DecodeUtf8(text, pos), U'é');
  EXPECT_EQ(pc::DecodeUtf8(text, pos), U'█');
  EXPECT_EQ(pc::DecodeUtf8(text, pos), U'\U0001F600');
  EXPECT_EQ(pos, text.size());
  // At the end the position stays put, which tells it apart from a malformed byte, where the
  // result is also nullopt.
  EXPECT_EQ(pc::DecodeUtf8(text, pos), std::nullopt);
  EXPECT_EQ(pos, text.size());

  const std::string_view bad[] = {
      "\x80",              // a lone continuation byte
      "\xC3",              // truncated
      "\xE2\x96",          // truncated
      "\xC3\x41",          // a lead byte without its continuation
      "\xC0\xAF",          // overlong '/'
      "\xE0\x80\xAF",      // overlong '/'
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",
  };
  for (std::string_view b : bad) {
    std::size_t p = 0;
    EXPECT_EQ(pc::DecodeUtf8(b, p), std::nullopt) << testing::PrintToString(std::string(b));
    // Only the first byte is skipped, however long the bad sequence is. After C3h 41h the next
    // call therefore starts at 41h and can still read the A.
    EXPECT_EQ(p, 1u);
  }
}

}  // namespace
