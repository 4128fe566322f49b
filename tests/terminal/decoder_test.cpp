// Byte sequences of real terminals to PC keys, one table per encoding family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/input_decoder.h"

namespace pc::terminal {
namespace {

// Runs byte strings through InputDecoder and checks the events that come out: keys, text, mouse,
// paste marks and the terminal's replies. Table tests give Case rows to ExpectKeys, which decodes
// each with DecodeAll: a fresh decoder, one Feed, one Flush, so no state leaks between rows. Tests
// about state kept between reads build their own decoder and call Feed several times. Flush plays
// the part of the timeout that settles unfinished input, so it comes after the last Feed.
struct Case {
  // Read up to its first NUL, so a row cannot hold a NUL byte; NulByteIsCtrl2 passes an explicit
  // length instead.
  const char* bytes;
  HostKey key;
  Mods mods;
};

// `erase` is the byte that means plain Backspace. Feed and Flush both append to `out`, so the
// result keeps input order, with whatever Flush settles at the end.
std::vector<InputEvent> DecodeAll(std::string_view bytes, unsigned char erase = 0x7F) {
  InputDecoder d(erase);
  std::vector<InputEvent> out;
  d.Feed(bytes, out);
  d.Flush(out);
  return out;
}

void ExpectKeys(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto ev = DecodeAll(c.bytes);
    // A wrong count leaves the function here, so ev[0] is not read from an empty vector, and the
    // rows after it go unchecked. PrintToString escapes the control bytes, which would otherwise
    // act on the terminal showing the failure.
    ASSERT_EQ(ev.size(), 1u) << "sequence " << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(ev[0].type, InputEvent::Type::Key) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(ev[0].key, c.key) << ::testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(ev[0].mods, c.mods) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Decoder, ControlBytes) {
  // Ctrl clears the upper bits of a letter: D is 0x44, so Ctrl+D is 0x04. By that rule \r is also
  // Ctrl+M and \t Ctrl+I, but the named key wins; \n stays Ctrl+J. 0x1e and 0x1f are Ctrl with ^
  // and _, reported as the keys that carry them, 6 and minus.
  ExpectKeys({
      {"\r", HostKey::Enter, ModNone},
      {"\t", HostKey::Tab, ModNone},
      {"\x7f", HostKey::Backspace, ModNone},
      {"\x08", HostKey::Backspace, ModCtrl},
      {"\x01", HostKey::A, ModCtrl},
      {"\x04", HostKey::D, ModCtrl},
      {"\x13", HostKey::S, ModCtrl},
      {"\x1a", HostKey::Z, ModCtrl},
      {"\n", HostKey::J, ModCtrl},
      {"\x1c", HostKey::Backslash, ModCtrl},
      {"\x1d", HostKey::RightBracket, ModCtrl},
      {"\x1e", HostKey::Digit6, ModCtrl},
      {"\x1f", HostKey::Minus, ModCtrl},
      {"\x1b", HostKey::Escape, ModNone},
  });
}

TEST(Decoder, EraseCharacterDecidesBackspace) {
  // With 0x08 as the erase character the two bytes swap roles: 0x08 is the plain key and 0x7f the
  // one with Ctrl, the reverse of the default in ControlBytes.
  auto ev = DecodeAll("\x08\x7f", 0x08);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].key, HostKey::Backspace);
  EXPECT_EQ(ev[0].mods, ModNone);
  EXPECT_EQ(ev[1].key, HostKey::Backspace);
  EXPECT_EQ(ev[1].mods, ModCtrl);
}

TEST(Decoder, NulByteIsCtrl2) {
  auto ev = DecodeAll(std::string_view("\0", 1));
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, HostKey::Digit2);
  EXPECT_EQ(ev[0].mods, ModCtrl);
}

TEST(Decoder, AltAsEscPrefix) {
  // The literals are split because a hex escape swallows every hex digit after it: "\x1bd" would
  // be the single value 0x1bd. ESC [ and ESC O also open longer sequences, so they become Alt keys
  // only at Flush.
  ExpectKeys({
      {"\x1b" "d", HostKey::D, ModAlt},
      {"\x1b" "D", HostKey::D, ModAlt | ModShift},
      {"\x1b" "1", HostKey::Digit1, ModAlt},
      {"\x1b" "!", HostKey::Digit1, ModAlt | ModShift},
      {"\x1b" " ", HostKey::Space, ModAlt},
      {"\x1b\x04", HostKey::D, ModAlt | ModCtrl},
      {"\x1b\x7f", HostKey::Backspace, ModAlt},
      {"\x1b\r", HostKey::Enter, ModAlt},
      {"\x1b[", HostKey::LeftBracket, ModAlt},  // a lone ESC [ after the timeout
      {"\x1bO", HostKey::O, ModAlt | ModShift},
  });
}

// xterm, VTE, kitty (without its protocol), foot, WezTerm, Konsole, tmux.
TEST(Decoder, XtermCsiAndSs3) {
  // The modifier parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. So 6 is 1 + 4 +
  // 1, Ctrl+Shift, and 9 is 1 + 8, Meta, reported as Alt. In 27;5;100~ the modifier comes second
  // and the character code last: 100 is 'd'.
  ExpectKeys({
      {"\x1b[A", HostKey::Up, ModNone},
      {"\x1b[B", HostKey::Down, ModNone},
      {"\x1b[C", HostKey::Right, ModNone},
      {"\x1b[D", HostKey::Left, ModNone},
      {"\x1bOA", HostKey::Up, ModNone},
      {"\x1bOD", HostKey::Left, ModNone},
      {"\x1b[H", HostKey::Home, ModNone},
      {"\x1b[F", HostKey::End, ModNone},
      {"\x1bOH", HostKey::Home, ModNone},
      {"\x1bOF", HostKey::End, ModNone},
      {"\x1bOP", HostKey::F1, ModNone},
      {"\x1bOQ", HostKey::F2, ModNone},
      {"\x1bOR", HostKey::F3, ModNone},
      {"\x1bOS", HostKey::F4, ModNone},
      {"\x1b[15~", HostKey::F5, ModNone},
      {"\x1b[17~", HostKey::F6, ModNone},
      {"\x1b[18~", HostKey::F7, ModNone},
      {"\x1b[19~", HostKey::F8, ModNone},
      {"\x1b[20~", HostKey::F9, ModNone},
      {"\x1b[21~", HostKey::F10, ModNone},
      {"\x1b[23~", HostKey::F11, ModNone},
      {"\x1b[24~", HostKey::F12, ModNone},
      {"\x1b[2~", HostKey::Insert, ModNone},
      {"\x1b[3~", HostKey::Delete, ModNone},
      {"\x1b[5~", HostKey::PageUp, ModNone},
      {"\x1b[6~", HostKey::PageDown, ModNone},
      {"\x1b[1;2P", HostKey::F1, ModShift},
      {"\x1b[1;5Q", HostKey::F2, ModCtrl},
      {"\x1b[1;3R", HostKey::F3, ModAlt},
      {"\x1b[1;6S", HostKey::F4, ModCtrl | ModShift},
      {"\x1b[15;2~", HostKey::F5, ModShift},
      {"\x1b[21;5~", HostKey::F10, ModCtrl},
      {"\x1b[24;3~", HostKey::F12, ModAlt},
      {"\x1b[1;5A", HostKey::Up, ModCtrl},
      {"\x1b[1;2D", HostKey::Left, ModShift},
      {"\x1b[1;3C", HostKey::Right, ModAlt},
      {"\x1b[1;9B", HostKey::Down, ModAlt},  // Meta
      {"\x1b[3;5~", HostKey::Delete, ModCtrl},
      {"\x1b[Z", HostKey::Tab, ModShift},
      {"\x1bO2P", HostKey::F1, ModShift},  // old xterm
      {"\x1bOM", HostKey::KeypadEnter, ModNone},
      {"\x1bOp", HostKey::Keypad0, ModNone},
      {"\x1bOy", HostKey::Keypad9, ModNone},
      {"\x1b[E", HostKey::Keypad5, ModNone},
      {"\x1b[27;5;100~", HostKey::D, ModCtrl},  // modifyOtherKeys
  });
}

// rxvt and urxvt.
TEST(Decoder, Rxvt) {
  // Here the last byte carries the modifier: ^ is Ctrl, $ Shift, @ both. Lower-case arrows mean
  // Shift after ESC [ but Ctrl after ESC O. A $ ends these sequences, yet in a mode report such as
  // ESC [ ? 2026 ; 2 $ y another byte follows it; both forms have to keep working.
  ExpectKeys({
      {"\x1b[11~", HostKey::F1, ModNone},
      {"\x1b[12~", HostKey::F2, ModNone},
      {"\x1b[13~", HostKey::F3, ModNone},
      {"\x1b[14~", HostKey::F4, ModNone},
      {"\x1b[7~", HostKey::Home, ModNone},
      {"\x1b[8~", HostKey::End, ModNone},
      {"\x1b[25~", HostKey::F3, ModShift},
      {"\x1b[34~", HostKey::F10, ModShift},
      {"\x1b[11^", HostKey::F1, ModCtrl},
      {"\x1b[21^", HostKey::F10, ModCtrl},
      {"\x1b[23$", HostKey::F11, ModShift},
      {"\x1b[2$", HostKey::Insert, ModShift},
      {"\x1b[11@", HostKey::F1, ModCtrl | ModShift},
      {"\x1b[a", HostKey::Up, ModShift},
      {"\x1b[d", HostKey::Left, ModShift},
      {"\x1bOa", HostKey::Up, ModCtrl},
      {"\x1bOc", HostKey::Right, ModCtrl},
      {"\x1b\x1b[A", HostKey::Up, ModAlt},
      {"\x1b\x1b[11~", HostKey::F1, ModAlt},
  });
}

// The Linux console and PuTTY (its default, Linux and VT100+ modes).
TEST(Decoder, LinuxConsoleAndPutty) {
  // The second [ of ESC [ [ A must not end the sequence, though it lies in the range of final
  // bytes; otherwise the A would be typed as text. ESC O runs on from P as F1, so T is F5 and Y is
  // F10.
  ExpectKeys({
      {"\x1b[[A", HostKey::F1, ModNone},
      {"\x1b[[B", HostKey::F2, ModNone},
      {"\x1b[[E", HostKey::F5, ModNone},
      {"\x1b[1~", HostKey::Home, ModNone},
      {"\x1b[4~", HostKey::End, ModNone},
      {"\x1bOT", HostKey::F5, ModNone},
      {"\x1bOY", HostKey::F10, ModNone},
      {"\x1b\x1bOP", HostKey::F1, ModAlt},
  });
}

TEST(Decoder, KittyProtocol) {
  // The first number is the code of the unshifted key, the second the modifier as in xterm: 99;5
  // is 'c' with Ctrl. The final byte picks the table: 13 is Enter before u but F3 before ~.
  ExpectKeys({
      {"\x1b[27u", HostKey::Escape, ModNone},
      {"\x1b[100;3u", HostKey::D, ModAlt},
      {"\x1b[99;5u", HostKey::C, ModCtrl},
      {"\x1b[97;6u", HostKey::A, ModCtrl | ModShift},
      {"\x1b[13;3u", HostKey::Enter, ModAlt},
      {"\x1b[127;5u", HostKey::Backspace, ModCtrl},
      {"\x1b[9;2u", HostKey::Tab, ModShift},
      {"\x1b[49;5u", HostKey::Digit1, ModCtrl},
      {"\x1b[57399u", HostKey::Keypad0, ModNone},
      {"\x1b[57414u", HostKey::KeypadEnter, ModNone},
      {"\x1b[57417u", HostKey::Keypad4, ModNone},
      {"\x1b[100:68;3u", HostKey::D, ModAlt},  // with the shifted key given
      {"\x1b[1;2P", HostKey::F1, ModShift},
      {"\x1b[13~", HostKey::F3, ModNone},
  });
  // Plain and shifted letters are text; a release is nothing.
  auto ev = DecodeAll("\x1b[97;2u\x1b[97u\x1b[97;1:3u");
  // Three sequences give two events: the 3 after the colon in 97;1:3 marks the release. Shift on a
  // letter is folded into the character, so 97;2 arrives as the text A.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, InputEvent::Type::Text);
  EXPECT_EQ(ev[0].text, U'A');
  EXPECT_EQ(ev[1].text, U'a');
}

TEST(Decoder, TextIsUtf8MappedLater) {
  // Eleven bytes make six events, one for each character: e2 96 91 carries the bits 0010 010110
  // 010001, which is U+2591.
  auto ev = DecodeAll("aZ~\xe2\x96\x91\xc3\xa9\xe2\x94\x80");
  std::vector<char32_t> text;
  for (auto& e : ev) {
    ASSERT_EQ(e.type, InputEvent::Type::Text);
    text.push_back(e.text);
  }
  EXPECT_EQ(text, (std::vector<char32_t>{U'a', U'Z', U'~', U'\u2591', U'\u00e9', U'\u2500'}));
}

TEST(Decoder, SequencesSplitAcrossReads) {
  // Holds F10, x, a mouse press, a three-byte character, Ctrl+Up, F1 and Alt+D: seven events that
  // cover the decoder's different waiting states.
  const std::string all = "\x1b[21~x\x1b[<0;5;7M\xe2\x96\x92\x1b[1;5A\x1bOP\x1b" "d";
  auto whole = DecodeAll(all);
  ASSERT_EQ(whole.size(), 7u);
  // Both parts are non-empty at every cut, so each inner byte boundary is tried once.
  for (std::size_t cut = 1; cut < all.size(); ++cut) {
    InputDecoder d;
    std::vector<InputEvent> out;
    d.Feed(all.substr(0, cut), out);
    d.Feed(all.substr(cut), out);
    // Flush waits for both halves. Called between them, it would turn an ESC at the cut into an
    // Escape key and the rest into other events.
    d.Flush(out);
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
  // Byte by byte.
  InputDecoder d;
  std::vector<InputEvent> out;
  for (char c : all) d.Feed(std::string_view(&c, 1), out);
  d.Flush(out);
  EXPECT_EQ(out, whole);
}

TEST(Decoder, LoneEscWaitsForTheTimeout) {
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed("\x1b", out);
  // A single ESC may still be the start of a sequence, so Feed holds it back and Pending reports
  // that a Flush is needed to settle it.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  d.Flush(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, HostKey::Escape);
  EXPECT_FALSE(d.Pending());
  // Two presses of Esc in one read are two keys.
  auto two = DecodeAll("\x1b\x1b");
  // ESC ESC also begins the Alt form of a sequence, as in ESC ESC [ A, so the pair must come out
  // as two plain keys and not as Alt+Escape.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].key, HostKey::Escape);
  EXPECT_EQ(two[1].mods, ModNone);
}

TEST(Decoder, UnknownAndBrokenSequencesTypeNothing) {
  // Covers unknown numbers and final bytes, focus reports, too many parameters, sequences cut
  // short and bytes that are not whole UTF-8. Once parameters have arrived, as in ESC [ 1 ; 2,
  // Flush drops the lot, unlike a bare ESC [, which is Alt+[.
  for (const char* s : {"\x1b[99~", "\x1b[1;5X", "\x1b[?1;2$x", "\x1b[>0;10;1c", "\x1b[I", "\x1b[O",
                        "\x1b[12;34;56;78;90;12;34;56;78;90;12;34;56;78;90;12;34;56;78;90;12;34;56;78;90;1;2;3;4;5;6q",
                        "\x1b[1;2", "\x1b[<0;5", "\x1bO5", "\xff", "\xc3", "\x80"}) {
    auto ev = DecodeAll(s);
    for (auto& e : ev) {
      EXPECT_NE(e.type, InputEvent::Type::Text) << ::testing::PrintToString(std::string(s));
    }
    EXPECT_TRUE(ev.empty()) << ::testing::PrintToString(std::string(s));
  }
  // A broken sequence followed by a key: the key survives, the rest does not.
  auto ev = DecodeAll("\x1b[1;\x1b[A");
  // An ESC inside a sequence abandons it and starts a new one, so the A ends ESC [ A and is not
  // typed.
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].key, HostKey::Up);
  // An over-long sequence is skipped to its end even across reads.
  InputDecoder d;
  std::vector<InputEvent> out;
  // The parameters run to 100 + 50 + 4 = 154 bytes, ended by m; only q lies outside. The decoder
  // must remember between reads that it is skipping, or the second read's semicolons and digits
  // would be typed.
  d.Feed("\x1b[" + std::string(100, '1'), out);
  d.Feed(std::string(50, ';') + "1234mq", out);
  d.Flush(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, U'q');
}

TEST(Decoder, SgrMouse) {
  // One decoder takes all the reports, because each names only the button that changed and the
  // held set is built up from them: left is 1, right 2, middle 4.
  InputDecoder d;
  std::vector<InputEvent> out;
  d.Feed("\x1b[<0;10;5M", out);   // left press at column 10, row 5
  d.Feed("\x1b[<32;11;5M", out);  // drag
  d.Feed("\x1b[<2;11;5M", out);   // right press too
  d.Feed("\x1b[<0;11;5m", out);   // left release
  d.Feed("\x1b[<35;12;6M", out);  // motion, nothing held
  d.Feed("\x1b[<64;12;6M", out);  // wheel: nothing
  d.Feed("\x1b[<1;1;1M", out);    // middle
  // Seven reports, six events, so from the wheel on, indexes no longer match the Feed calls.
  // Reported positions count from 1 and events from 0: column 10 becomes 9.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].type, InputEvent::Type::Mouse);
  EXPECT_EQ(out[0].col, 9);
  EXPECT_EQ(out[0].row, 4);
  EXPECT_EQ(out[0].buttons, 1);
  EXPECT_EQ(out[1].col, 10);
  EXPECT_EQ(out[1].buttons, 1);
  EXPECT_EQ(out[2].buttons, 3);
  // Left and right held give 1 + 2 = 3; releasing left leaves 2.
  EXPECT_EQ(out[3].buttons, 2);
  // The code 35 is 32 for motion plus 3 for no button, so it clears the right button although no
  // release was reported for it.
  EXPECT_EQ(out[4].buttons, 0);
  EXPECT_EQ(out[4].col, 11);
  EXPECT_EQ(out[5].buttons, 4);
}

TEST(Decoder, X10Mouse) {
  // Three raw bytes follow ESC [ M: button, column and row, each with 32 added. They have to be
  // taken by count, since they are ordinary printable characters. Button 3 is a release that does
  // not say which button, so the held set becomes 0.
  auto ev = DecodeAll(std::string("\x1b[M") + char(32 + 0) + char(32 + 3) + char(32 + 4) + "\x1b[M" +
                      char(32 + 3) + char(32 + 3) + char(32 + 4));
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].col, 2);
  EXPECT_EQ(ev[0].row, 3);
  EXPECT_EQ(ev[0].buttons, 1);
  EXPECT_EQ(ev[1].buttons, 0);
}

TEST(Decoder, TerminalAnswers) {
  auto ev = DecodeAll("\x1b[?62;4;22c\x1b[?1u\x1b[?2026;2$y\x1b[6;20;10t\x1b[?64;1c");
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].type, InputEvent::Type::Attributes);
  // Sixel support is a parameter equal to 4, as in 62;4;22. The last answer, 64;1, contains the
  // digit but not the parameter, so its flag stays false.
  EXPECT_TRUE(ev[0].sixel);
  EXPECT_EQ(ev[1].type, InputEvent::Type::KeyboardFlags);
  EXPECT_EQ(ev[1].value, 1);
  EXPECT_EQ(ev[2].type, InputEvent::Type::ModeReport);
  EXPECT_EQ(ev[2].mode, 2026);
  EXPECT_EQ(ev[2].value, 2);
  EXPECT_EQ(ev[3].type, InputEvent::Type::CellPixels);
  // The report gives height before width: 6;20;10 is 10 wide and 20 high.
  EXPECT_EQ(ev[3].width, 10);
  EXPECT_EQ(ev[3].height, 20);
  EXPECT_FALSE(ev[4].sixel);
}

TEST(Decoder, PasteMarks) {
  auto ev = DecodeAll("\x1b[200~a\r\x1b[201~");
  // Bytes between the marks are decoded as usual, so a pasted \r is an Enter key and not text.
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].type, InputEvent::Type::PasteStart);
  EXPECT_EQ(ev[1].text, U'a');
  EXPECT_EQ(ev[2].key, HostKey::Enter);
  EXPECT_EQ(ev[3].type, InputEvent::Type::PasteEnd);
}

TEST(Decoder, PaletteAnswers) {
  auto ev = DecodeAll("\x1b]4;3;rgb:aaaa/5555/0000\x1b\\\x1b]4;12;rgb:ff/55/55\a\x1b]10;rgb:0/0/0\x1b\\x");
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].type, InputEvent::Type::PaletteColor);
  EXPECT_EQ(ev[0].mode, 3);
  EXPECT_EQ(ev[0].color, "rgb:aaaa/5555/0000");
  EXPECT_EQ(ev[1].mode, 12);
  EXPECT_EQ(ev[1].color, "rgb:ff/55/55");
  EXPECT_EQ(ev[2].text, U'x');
  // ESC ] with no digit after it is Alt+].
  auto alt = DecodeAll("\x1b]");
  ASSERT_EQ(alt.size(), 1u);
  EXPECT_EQ(alt[0].key, HostKey::RightBracket);
  EXPECT_EQ(alt[0].mods, ModAlt);
}

TEST(Decoder, GraphicsProtocolAnswers) {
  // The query's OK, an error for another image, keys in another order; a
  // key typed after them comes through.
  auto ev = DecodeAll("\x1b_Gi=4030200;OK\x1b\\\x1b_Gi=7;ENOENT:no such image\x1b\\\x1b_Gp=1,i=31;OK\x1b\\x");
  // The image id goes in `mode`; `value` is 1 for OK and 0 for an error message. The id is found
  // by its key, so p=1 in front of i=31 does not disturb it.
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].type, InputEvent::Type::GraphicsAnswer);
  EXPECT_EQ(ev[0].mode, 4030200);
  EXPECT_EQ(ev[0].value, 1);
  EXPECT_EQ(ev[1].mode, 7);
  EXPECT_EQ(ev[1].value, 0);
  EXPECT_EQ(ev[2].mode, 31);
  EXPECT_EQ(ev[2].value, 1);
  EXPECT_EQ(ev[3].text, U'x');
  // Cut off: nothing typed, and a key after it survives.
  for (const char* s : {"\x1b_Gi=1;OK", "\x1b_Gi=1"}) {
    for (const InputEvent& e : DecodeAll(s)) EXPECT_NE(e.type, InputEvent::Type::Text) << ::testing::PrintToString(std::string(s));
  }
  auto broken = DecodeAll("\x1b_Gi=1;OK\x1b[A");
  // An ESC here could be the first half of the closing ESC \, so the next byte decides: [ drops
  // the answer and starts the Up sequence.
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].key, HostKey::Up);
  // ESC _ with anything but G is Alt+_ (Alt+Shift+-).
  auto alt = DecodeAll("\x1b_");
  ASSERT_EQ(alt.size(), 1u);
  EXPECT_EQ(alt[0].key, HostKey::Minus);
  EXPECT_EQ(alt[0].mods, ModAlt | ModShift);
}

}  // namespace
}  // namespace pc::terminal
