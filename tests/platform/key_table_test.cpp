// The key table: host keys with modifiers to the BIOS character and scan
// code, the basic read's view of them, and typed characters to their keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/headless/key_names.h"
#include "platform/machine.h"

namespace {

using pc::BiosKey;
using pc::BiosKeyFor;
using pc::BiosKeyForChar;
using pc::BasicReadOf;
using pc::HostKey;
using pc::Mods;
using K = HostKey;

// Single modifiers, combined with | in the tables below. This None means no modifier; the key of
// that name is written K::None.
constexpr Mods None = pc::ModNone, Shift = pc::ModShift, Ctrl = pc::ModCtrl, Alt = pc::ModAlt,
               Caps = pc::ModCapsLock, Num = pc::ModNumLock;

// Labels a failing case with the key's name and its modifiers as one number, since they can be
// combined.
std::string Describe(HostKey key, Mods mods) {
  return std::string(pc::headless::HostKeyName(key)) + " mods " + std::to_string(mods);
}

// What the BIOS puts in the buffer for each key, and what the basic read
// (int 16h functions 0 and 1) makes of it: the same code, the keypad's code
// for a grey key, or nothing for the keys only the enhanced read returns.
TEST(KeyTable, CodesOfAUsEnhancedKeyboardAndTheirBasicRead) {
  // Both are the same empty value; the two names only tell the reader why. NoCode stands where the
  // key puts nothing in the buffer, so it fills both columns. Dropped stands only in the read
  // column, beside a buffer code that the basic read does not return.
  const std::optional<BiosKey> Dropped = std::nullopt, NoCode = std::nullopt;
  // One row follows one key press through both steps: key and modifiers to the buffer code, then
  // that code to what the basic read returns. A changed rule in either step shows up in its own
  // column.
  struct Case {
    HostKey key;
    Mods mods;
    // What BiosKeyFor must return. Alt outranks Ctrl: A with both gives 0/1Eh, not 1/1Eh. Shift
    // and Caps Lock cancel out on letters, as Shift and Num Lock do on keypad digits: Keypad7
    // gives '7' with either one and the cursor code 71 with both or neither. Ctrl with a letter
    // gives its place in the alphabet, so S is 19. F1 to F10 run from 59 plain, 84 with Shift, 94
    // with Ctrl and 104 with Alt, so F10 with Shift is 84 + 9 = 93.
    std::optional<BiosKey> buffer;
    // What BasicReadOf must make of the buffer code. A grey key's character E0h becomes 0, so Left
    // goes from E0h/75 to 0/75. A scan code of E0h becomes that of the main key: 1Ch for
    // KeypadEnter, 35h for KeypadDivide. Character F0h with a scan code is dropped. So are the
    // extended codes from 85h up: Ctrl with PageUp, at 132 (84h), is still returned, while plain
    // F11, at 85h, is not.
    std::optional<BiosKey> read;
  } cases[] = {
      // Letters, Shift and Caps Lock.
      {K::A, None, BiosKey{'a', 0x1E}, BiosKey{'a', 0x1E}},
      {K::A, Shift, BiosKey{'A', 0x1E}, BiosKey{'A', 0x1E}},
      {K::A, Caps, BiosKey{'A', 0x1E}, BiosKey{'A', 0x1E}},
      {K::A, Caps | Shift, BiosKey{'a', 0x1E}, BiosKey{'a', 0x1E}},
      {K::Z, None, BiosKey{'z', 0x2C}, BiosKey{'z', 0x2C}},
      {K::Q, Shift, BiosKey{'Q', 0x10}, BiosKey{'Q', 0x10}},
      {K::M, None, BiosKey{'m', 0x32}, BiosKey{'m', 0x32}},
      // Ctrl and Alt with letters.
      {K::A, Ctrl, BiosKey{1, 0x1E}, BiosKey{1, 0x1E}},
      {K::S, Ctrl, BiosKey{19, 0x1F}, BiosKey{19, 0x1F}},
      {K::Z, Ctrl | Shift, BiosKey{26, 0x2C}, BiosKey{26, 0x2C}},
      {K::D, Alt, BiosKey{0, 32}, BiosKey{0, 32}},
      {K::X, Alt | Shift, BiosKey{0, 0x2D}, BiosKey{0, 0x2D}},
      {K::A, Ctrl | Alt, BiosKey{0, 0x1E}, BiosKey{0, 0x1E}},  // Alt ranks first
      // Digits and punctuation; Caps Lock does not shift them.
      {K::Digit1, None, BiosKey{'1', 0x02}, BiosKey{'1', 0x02}},
      {K::Digit1, Shift, BiosKey{'!', 0x02}, BiosKey{'!', 0x02}},
      {K::Digit1, Caps, BiosKey{'1', 0x02}, BiosKey{'1', 0x02}},
      {K::Digit0, Shift, BiosKey{')', 0x0B}, BiosKey{')', 0x0B}},
      {K::Digit2, Shift, BiosKey{'@', 0x03}, BiosKey{'@', 0x03}},
      {K::Digit2, Ctrl, BiosKey{0, 0x03}, BiosKey{0, 0x03}},
      {K::Digit6, Ctrl, BiosKey{0x1E, 0x07}, BiosKey{0x1E, 0x07}},
      {K::Digit5, Ctrl, NoCode, NoCode},
      {K::Digit1, Alt, BiosKey{0, 120}, BiosKey{0, 120}},
      {K::Digit9, Alt, BiosKey{0, 128}, BiosKey{0, 128}},
      {K::Digit0, Alt, BiosKey{0, 129}, BiosKey{0, 129}},
      {K::Minus, None, BiosKey{'-', 0x0C}, BiosKey{'-', 0x0C}},
      {K::Minus, Shift, BiosKey{'_', 0x0C}, BiosKey{'_', 0x0C}},
      {K::Minus, Ctrl, BiosKey{0x1F, 0x0C}, BiosKey{0x1F, 0x0C}},
      {K::Minus, Alt, BiosKey{0, 130}, BiosKey{0, 130}},
      {K::Equals, Shift, BiosKey{'+', 0x0D}, BiosKey{'+', 0x0D}},
      {K::Equals, Alt, BiosKey{0, 131}, BiosKey{0, 131}},
      {K::LeftBracket, Ctrl, BiosKey{0x1B, 0x1A}, BiosKey{0x1B, 0x1A}},
      {K::RightBracket, Shift, BiosKey{'}', 0x1B}, BiosKey{'}', 0x1B}},
      {K::Backslash, Shift, BiosKey{'|', 0x2B}, BiosKey{'|', 0x2B}},
      {K::Semicolon, Shift, BiosKey{':', 0x27}, BiosKey{':', 0x27}},
      {K::Apostrophe, Shift, BiosKey{'"', 0x28}, BiosKey{'"', 0x28}},
      {K::Grave, Shift, BiosKey{'~', 0x29}, BiosKey{'~', 0x29}},
      {K::Comma, Shift, BiosKey{'<', 0x33}, BiosKey{'<', 0x33}},
      {K::Period, None, BiosKey{'.', 0x34}, BiosKey{'.', 0x34}},
      {K::Slash, Shift, BiosKey{'?', 0x35}, BiosKey{'?', 0x35}},
      {K::Slash, Ctrl, NoCode, NoCode},
      // Alt with punctuation: the enhanced read's, with the fill-in F0h.
      {K::Semicolon, Alt, BiosKey{0xF0, 0x27}, Dropped},
      {K::LeftBracket, Alt, BiosKey{0xF0, 0x1A}, Dropped},
      {K::RightBracket, Alt, BiosKey{0xF0, 0x1B}, Dropped},
      {K::Backslash, Alt, BiosKey{0xF0, 0x2B}, Dropped},
      {K::Apostrophe, Alt, BiosKey{0xF0, 0x28}, Dropped},
      {K::Grave, Alt, BiosKey{0xF0, 0x29}, Dropped},
      {K::Comma, Alt, BiosKey{0xF0, 0x33}, Dropped},
      {K::Period, Alt, BiosKey{0xF0, 0x34}, Dropped},
      {K::Slash, Alt, BiosKey{0xF0, 0x35}, Dropped},
      // The editing keys.
      {K::Enter, None, BiosKey{13, 0x1C}, BiosKey{13, 0x1C}},
      {K::Enter, Shift, BiosKey{13, 0x1C}, BiosKey{13, 0x1C}},
      {K::Enter, Ctrl, BiosKey{10, 0x1C}, BiosKey{10, 0x1C}},
      {K::Enter, Alt, BiosKey{0xF0, 0x1C}, Dropped},
      {K::Escape, None, BiosKey{27, 0x01}, BiosKey{27, 0x01}},
      {K::Escape, Ctrl, BiosKey{27, 0x01}, BiosKey{27, 0x01}},
      {K::Escape, Alt, BiosKey{0xF0, 0x01}, Dropped},
      {K::Tab, None, BiosKey{9, 0x0F}, BiosKey{9, 0x0F}},
      {K::Tab, Shift, BiosKey{0, 0x0F}, BiosKey{0, 0x0F}},
      {K::Tab, Ctrl, BiosKey{0, 0x94}, Dropped},
      {K::Tab, Alt, BiosKey{0, 0xA5}, Dropped},
      {K::Backspace, None, BiosKey{8, 0x0E}, BiosKey{8, 0x0E}},
      {K::Backspace, Ctrl, BiosKey{127, 0x0E}, BiosKey{127, 0x0E}},
      {K::Backspace, Alt, BiosKey{0xF0, 0x0E}, Dropped},
      {K::Space, None, BiosKey{32, 0x39}, BiosKey{32, 0x39}},
      {K::Space, Shift, BiosKey{32, 0x39}, BiosKey{32, 0x39}},
      {K::Space, Ctrl, BiosKey{32, 0x39}, BiosKey{32, 0x39}},
      {K::Space, Alt, BiosKey{32, 0x39}, BiosKey{32, 0x39}},
      // Function keys: F11 and F12 only through the enhanced read.
      {K::F1, None, BiosKey{0, 59}, BiosKey{0, 59}},
      {K::F2, None, BiosKey{0, 60}, BiosKey{0, 60}},
      {K::F10, None, BiosKey{0, 68}, BiosKey{0, 68}},
      {K::F1, Shift, BiosKey{0, 84}, BiosKey{0, 84}},
      {K::F10, Shift, BiosKey{0, 93}, BiosKey{0, 93}},
      {K::F1, Ctrl, BiosKey{0, 94}, BiosKey{0, 94}},
      {K::F10, Ctrl, BiosKey{0, 103}, BiosKey{0, 103}},
      {K::F1, Alt, BiosKey{0, 104}, BiosKey{0, 104}},
      {K::F10, Alt, BiosKey{0, 113}, BiosKey{0, 113}},
      {K::F11, None, BiosKey{0, 0x85}, Dropped},
      {K::F12, None, BiosKey{0, 0x86}, Dropped},
      {K::F11, Shift, BiosKey{0, 0x87}, Dropped},
      {K::F12, Shift, BiosKey{0, 0x88}, Dropped},
      {K::F11, Ctrl, BiosKey{0, 0x89}, Dropped},
      {K::F12, Ctrl, BiosKey{0, 0x8A}, Dropped},
      {K::F11, Alt, BiosKey{0, 0x8B}, Dropped},
      {K::F12, Alt, BiosKey{0, 0x8C}, Dropped},
      // The grey cursor keys: character E0h whatever Num Lock and Shift
      // say, read as the keypad's cursor keys.
      {K::Home, None, BiosKey{0xE0, 71}, BiosKey{0, 71}},
      {K::Up, None, BiosKey{0xE0, 72}, BiosKey{0, 72}},
      {K::PageUp, None, BiosKey{0xE0, 73}, BiosKey{0, 73}},
      {K::Left, None, BiosKey{0xE0, 75}, BiosKey{0, 75}},
      {K::Right, None, BiosKey{0xE0, 77}, BiosKey{0, 77}},
      {K::End, None, BiosKey{0xE0, 79}, BiosKey{0, 79}},
      {K::Down, None, BiosKey{0xE0, 80}, BiosKey{0, 80}},
      {K::PageDown, None, BiosKey{0xE0, 81}, BiosKey{0, 81}},
      {K::Insert, None, BiosKey{0xE0, 82}, BiosKey{0, 82}},
      {K::Delete, None, BiosKey{0xE0, 83}, BiosKey{0, 83}},
      {K::Left, Shift | Num, BiosKey{0xE0, 75}, BiosKey{0, 75}},
      {K::Delete, Num, BiosKey{0xE0, 83}, BiosKey{0, 83}},
      {K::Left, Ctrl, BiosKey{0xE0, 115}, BiosKey{0, 115}},
      {K::Right, Ctrl, BiosKey{0xE0, 116}, BiosKey{0, 116}},
      {K::End, Ctrl, BiosKey{0xE0, 117}, BiosKey{0, 117}},
      {K::PageDown, Ctrl, BiosKey{0xE0, 118}, BiosKey{0, 118}},
      {K::Home, Ctrl, BiosKey{0xE0, 119}, BiosKey{0, 119}},
      {K::PageUp, Ctrl, BiosKey{0xE0, 132}, BiosKey{0, 132}},
      {K::Up, Ctrl, BiosKey{0xE0, 0x8D}, Dropped},
      {K::Down, Ctrl, BiosKey{0xE0, 0x91}, Dropped},
      {K::Insert, Ctrl, BiosKey{0xE0, 0x92}, Dropped},
      {K::Delete, Ctrl, BiosKey{0xE0, 0x93}, Dropped},
      {K::Home, Alt, BiosKey{0, 0x97}, Dropped},
      {K::Up, Alt, BiosKey{0, 0x98}, Dropped},
      {K::PageUp, Alt, BiosKey{0, 0x99}, Dropped},
      {K::Left, Alt, BiosKey{0, 0x9B}, Dropped},
      {K::Right, Alt, BiosKey{0, 0x9D}, Dropped},
      {K::End, Alt, BiosKey{0, 0x9F}, Dropped},
      {K::Down, Alt | Shift, BiosKey{0, 0xA0}, Dropped},
      {K::PageDown, Alt, BiosKey{0, 0xA1}, Dropped},
      {K::Insert, Alt, BiosKey{0, 0xA2}, Dropped},
      {K::Delete, Alt | Ctrl, BiosKey{0, 0xA3}, Dropped},
      // The keypad: digits with Num Lock (Shift inverts it), cursor keys
      // without; Alt with its digits makes up a code (the hosts do that).
      {K::Keypad5, Num, BiosKey{'5', 0x4C}, BiosKey{'5', 0x4C}},
      {K::Keypad5, None, NoCode, NoCode},
      {K::Keypad5, Ctrl, BiosKey{0, 0x8F}, Dropped},
      {K::Keypad7, None, BiosKey{0, 71}, BiosKey{0, 71}},
      {K::Keypad7, Num, BiosKey{'7', 0x47}, BiosKey{'7', 0x47}},
      {K::Keypad7, Num | Shift, BiosKey{0, 71}, BiosKey{0, 71}},
      {K::Keypad7, Shift, BiosKey{'7', 0x47}, BiosKey{'7', 0x47}},
      {K::Keypad0, Num, BiosKey{'0', 0x52}, BiosKey{'0', 0x52}},
      {K::Keypad0, None, BiosKey{0, 82}, BiosKey{0, 82}},
      {K::KeypadPeriod, Num, BiosKey{'.', 0x53}, BiosKey{'.', 0x53}},
      {K::KeypadPeriod, None, BiosKey{0, 83}, BiosKey{0, 83}},
      {K::Keypad4, Ctrl | Num, BiosKey{0, 115}, BiosKey{0, 115}},
      {K::Keypad8, Ctrl, BiosKey{0, 0x8D}, Dropped},
      {K::Keypad8, Alt | Num, NoCode, NoCode},
      {K::KeypadDivide, None, BiosKey{'/', 0xE0}, BiosKey{'/', 0x35}},
      {K::KeypadDivide, Ctrl, BiosKey{0, 0x95}, Dropped},
      {K::KeypadDivide, Alt, BiosKey{0, 0xA4}, Dropped},
      {K::KeypadMultiply, Shift, BiosKey{'*', 0x37}, BiosKey{'*', 0x37}},
      {K::KeypadMultiply, Ctrl, BiosKey{0, 0x96}, Dropped},
      {K::KeypadMultiply, Alt, BiosKey{0xF0, 0x37}, Dropped},
      {K::KeypadMinus, None, BiosKey{'-', 0x4A}, BiosKey{'-', 0x4A}},
      {K::KeypadMinus, Ctrl, BiosKey{0, 0x8E}, Dropped},
      {K::KeypadMinus, Alt, BiosKey{0xF0, 0x4A}, Dropped},
      {K::KeypadPlus, Num, BiosKey{'+', 0x4E}, BiosKey{'+', 0x4E}},
      {K::KeypadPlus, Ctrl, BiosKey{0, 0x90}, Dropped},
      {K::KeypadPlus, Alt, BiosKey{0xF0, 0x4E}, Dropped},
      {K::KeypadEnter, None, BiosKey{13, 0xE0}, BiosKey{13, 0x1C}},
      {K::KeypadEnter, Shift, BiosKey{13, 0xE0}, BiosKey{13, 0x1C}},
      {K::KeypadEnter, Ctrl, BiosKey{10, 0xE0}, BiosKey{10, 0x1C}},
      {K::KeypadEnter, Alt, BiosKey{0, 0xA6}, Dropped},
      // Not keys.
      {K::None, None, NoCode, NoCode},
      {K::Count, None, NoCode, NoCode},
  };
  // Two results agree when both are empty or when both hold the same character and scan code.
  auto same = [](const std::optional<BiosKey>& a, const std::optional<BiosKey>& b) {
    // The first test must come first: once it holds, a value in a means there is one in b too, so
    // both can be dereferenced.
    return a.has_value() == b.has_value() && (!a || *a == *b);
  };
  // Prints character and scan code as decimal numbers, because many of the characters are 0 or
  // control codes. KeypadEnter's buffer code shows as 13/224.
  auto show = [](const std::optional<BiosKey>& k) {
    return k ? std::to_string(k->ch) + "/" + std::to_string(k->scan) : std::string("none");
  };
  // The checks are EXPECTs, so one wrong row does not hide the rows after it.
  for (const Case& c : cases) {
    std::optional<BiosKey> buffer = BiosKeyFor(c.key, c.mods);
    EXPECT_TRUE(same(buffer, c.buffer)) << Describe(c.key, c.mods) << ": " << show(buffer);
    // Reads the code just computed, not the expected one, so a wrong buffer code can fail both
    // checks of its row. A key without a code leaves nothing to read, and BasicReadOf is not
    // called for it.
    std::optional<BiosKey> read = buffer ? BasicReadOf(*buffer) : std::nullopt;
    EXPECT_TRUE(same(read, c.read)) << Describe(c.key, c.mods) << " read: " << show(read);
  }
}

// A character made up on the keypad (Alt and digits) has no scan code: E0h
// and F0h are characters like any other there, and reach the program.
TEST(KeyTable, TheBasicReadKeepsCharactersWithoutAScanCode) {
  for (Byte ch : {0x00, 0xE0, 0xF0, 0xFF}) {
    // The scan code of 0 makes the difference here: E0h with scan code 71 would come back as
    // character 0, and F0h with 1Ch would not come back at all.
    std::optional<BiosKey> read = BasicReadOf(BiosKey{ch, 0});
    // An ASSERT, since the next check dereferences the result. The cast makes the message show a
    // number instead of a raw character.
    ASSERT_TRUE(read.has_value()) << int(ch);
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(*read, (BiosKey{ch, 0}));
  }
}

// The way back from character to key has to choose where several keys give the same character. '-'
// gets the main key's 0Ch and not the keypad's 4Ah, 13 gets Enter's 1Ch and not KeypadEnter's E0h,
// and 27 gets Escape's 01h although Ctrl with LeftBracket gives 27 as well.
TEST(KeyTable, TypedCharactersComeWithTheScanCodeOfTheirKey) {
  struct Case {
    // A scan code of 0 means that no key gives the character by itself, the same form as a
    // character made up on the keypad.
    Byte ch, scan;
  } cases[] = {
      {'a', 0x1E}, {'A', 0x1E}, {'z', 0x2C}, {'1', 0x02}, {'!', 0x02}, {'0', 0x0B},
      {')', 0x0B}, {'-', 0x0C}, {'_', 0x0C}, {'+', 0x0D}, {'~', 0x29}, {'"', 0x28},
      {'?', 0x35}, {' ', 0x39}, {13, 0x1C}, {10, 0x1C},  {8, 0x0E},   {9, 0x0F},
      {27, 0x01},  {127, 0x0E}, {1, 0x1E},   {19, 0x1F}, {26, 0x2C},  {0x1E, 0x07},
      {0x1F, 0x0C}, {0x1C, 0x2B}, {0x1D, 0x1B},
      // Characters no key types alone.
      {0, 0}, {0x80, 0}, {0xDB, 0}, {0xFF, 0},
  };
  for (const Case& c : cases) {
    BiosKey key = BiosKeyForChar(c.ch);
    // The character must come back unchanged even when no key is found for it, as with DBh.
    EXPECT_EQ(int(key.ch), int(c.ch));
    EXPECT_EQ(int(key.scan), int(c.scan)) << "character " << int(c.ch);
  }
}

// Goes from key to character and back, so the two directions cannot drift apart unnoticed. The
// loop counts through the HostKey values from A to Slash and depends on their order: a key added
// between the two is tested without further work, one placed outside them is not.
TEST(KeyTable, TypedCharactersAgreeWithTheKeysThatTypeThem) {
  // Every printable character a main-block key gives, unshifted or shifted,
  // maps back to that key's code.
  for (int k = static_cast<int>(K::A); k <= static_cast<int>(K::Slash); ++k) {
    // Ctrl and Alt are left out because they lead mostly to control codes, 0 or F0h. Caps Lock
    // would only give the same letters again.
    for (Mods mods : {None, Shift}) {
      std::optional<BiosKey> code = BiosKeyFor(static_cast<HostKey>(k), mods);
      // Passes over keys without a code and characters outside 32 to 126, such as control codes,
      // which more than one key can give.
      if (!code || code->ch < 32 || code->ch > 126) continue;
      // Compares character and scan code together. A with Shift gives 'A'/1Eh, and looking up 'A'
      // must give 'A'/1Eh again. Two keys in this range that gave the same character with
      // different scan codes would make one of them fail.
      EXPECT_EQ(BiosKeyForChar(code->ch), *code) << Describe(static_cast<HostKey>(k), mods);
    }
  }
}

}  // namespace
