// The key table: host keys with modifiers to BIOS character and scan code,
// and typed characters to their keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/headless/key_names.h"
#include "platform/machine.h"

namespace {

using pc::BiosKey;
using pc::BiosKeyFor;
using pc::BiosKeyForChar;
using pc::HostKey;
using pc::Mods;
using K = HostKey;

constexpr Mods None = pc::ModNone, Shift = pc::ModShift, Ctrl = pc::ModCtrl, Alt = pc::ModAlt,
               Caps = pc::ModCapsLock, Num = pc::ModNumLock;

std::string Describe(HostKey key, Mods mods) {
  return std::string(pc::headless::HostKeyName(key)) + " mods " + std::to_string(mods);
}

TEST(KeyTable, CodesOfAUsKeyboard) {
  struct Case {
    HostKey key;
    Mods mods;
    std::optional<BiosKey> code;
  } cases[] = {
      // Letters, Shift and Caps Lock.
      {K::A, None, BiosKey{'a', 0x1E}},
      {K::A, Shift, BiosKey{'A', 0x1E}},
      {K::A, Caps, BiosKey{'A', 0x1E}},
      {K::A, Caps | Shift, BiosKey{'a', 0x1E}},
      {K::Z, None, BiosKey{'z', 0x2C}},
      {K::Q, Shift, BiosKey{'Q', 0x10}},
      {K::M, None, BiosKey{'m', 0x32}},
      // Ctrl and Alt with letters.
      {K::A, Ctrl, BiosKey{1, 0x1E}},
      {K::S, Ctrl, BiosKey{19, 0x1F}},
      {K::Z, Ctrl | Shift, BiosKey{26, 0x2C}},
      {K::D, Alt, BiosKey{0, 32}},
      {K::X, Alt | Shift, BiosKey{0, 0x2D}},
      {K::A, Ctrl | Alt, BiosKey{0, 0x1E}},  // Alt ranks first
      // Digits and punctuation; Caps Lock does not shift them.
      {K::Digit1, None, BiosKey{'1', 0x02}},
      {K::Digit1, Shift, BiosKey{'!', 0x02}},
      {K::Digit1, Caps, BiosKey{'1', 0x02}},
      {K::Digit0, Shift, BiosKey{')', 0x0B}},
      {K::Digit2, Shift, BiosKey{'@', 0x03}},
      {K::Digit2, Ctrl, BiosKey{0, 0x03}},
      {K::Digit6, Ctrl, BiosKey{0x1E, 0x07}},
      {K::Digit5, Ctrl, std::nullopt},
      {K::Digit1, Alt, BiosKey{0, 120}},
      {K::Digit9, Alt, BiosKey{0, 128}},
      {K::Digit0, Alt, BiosKey{0, 129}},
      {K::Minus, None, BiosKey{'-', 0x0C}},
      {K::Minus, Shift, BiosKey{'_', 0x0C}},
      {K::Minus, Ctrl, BiosKey{0x1F, 0x0C}},
      {K::Minus, Alt, BiosKey{0, 130}},
      {K::Equals, Shift, BiosKey{'+', 0x0D}},
      {K::Equals, Alt, BiosKey{0, 131}},
      {K::LeftBracket, Ctrl, BiosKey{0x1B, 0x1A}},
      {K::RightBracket, Shift, BiosKey{'}', 0x1B}},
      {K::Backslash, Shift, BiosKey{'|', 0x2B}},
      {K::Semicolon, Shift, BiosKey{':', 0x27}},
      {K::Apostrophe, Shift, BiosKey{'"', 0x28}},
      {K::Grave, Shift, BiosKey{'~', 0x29}},
      {K::Comma, Shift, BiosKey{'<', 0x33}},
      {K::Period, None, BiosKey{'.', 0x34}},
      {K::Slash, Shift, BiosKey{'?', 0x35}},
      {K::Slash, Ctrl, std::nullopt},
      {K::Semicolon, Alt, std::nullopt},
      // The editing keys.
      {K::Enter, None, BiosKey{13, 0x1C}},
      {K::Enter, Shift, BiosKey{13, 0x1C}},
      {K::Enter, Ctrl, BiosKey{10, 0x1C}},
      {K::Enter, Alt, std::nullopt},
      {K::Escape, None, BiosKey{27, 0x01}},
      {K::Escape, Alt, std::nullopt},
      {K::Tab, None, BiosKey{9, 0x0F}},
      {K::Tab, Shift, BiosKey{0, 0x0F}},
      {K::Tab, Ctrl, std::nullopt},
      {K::Backspace, None, BiosKey{8, 0x0E}},
      {K::Backspace, Ctrl, BiosKey{127, 0x0E}},
      {K::Space, None, BiosKey{32, 0x39}},
      {K::Space, Shift, BiosKey{32, 0x39}},
      {K::Space, Ctrl, BiosKey{32, 0x39}},
      // Function keys.
      {K::F1, None, BiosKey{0, 59}},
      {K::F2, None, BiosKey{0, 60}},
      {K::F10, None, BiosKey{0, 68}},
      {K::F1, Shift, BiosKey{0, 84}},
      {K::F10, Shift, BiosKey{0, 93}},
      {K::F1, Ctrl, BiosKey{0, 94}},
      {K::F10, Ctrl, BiosKey{0, 103}},
      {K::F1, Alt, BiosKey{0, 104}},
      {K::F10, Alt, BiosKey{0, 113}},
      {K::F11, None, BiosKey{0, 133}},
      {K::F12, None, BiosKey{0, 134}},
      {K::F11, Shift, BiosKey{0, 135}},
      {K::F12, Shift, BiosKey{0, 136}},
      {K::F11, Ctrl, BiosKey{0, 137}},
      {K::F12, Ctrl, BiosKey{0, 138}},
      {K::F11, Alt, BiosKey{0, 139}},
      {K::F12, Alt, BiosKey{0, 140}},
      // The grey cursor keys: character 0 whatever Num Lock and Shift say.
      {K::Home, None, BiosKey{0, 71}},
      {K::Up, None, BiosKey{0, 72}},
      {K::PageUp, None, BiosKey{0, 73}},
      {K::Left, None, BiosKey{0, 75}},
      {K::Right, None, BiosKey{0, 77}},
      {K::End, None, BiosKey{0, 79}},
      {K::Down, None, BiosKey{0, 80}},
      {K::PageDown, None, BiosKey{0, 81}},
      {K::Insert, None, BiosKey{0, 82}},
      {K::Delete, None, BiosKey{0, 83}},
      {K::Left, Shift | Num, BiosKey{0, 75}},
      {K::Delete, Num, BiosKey{0, 83}},
      {K::Left, Ctrl, BiosKey{0, 115}},
      {K::Right, Ctrl, BiosKey{0, 116}},
      {K::End, Ctrl, BiosKey{0, 117}},
      {K::PageDown, Ctrl, BiosKey{0, 118}},
      {K::Home, Ctrl, BiosKey{0, 119}},
      {K::PageUp, Ctrl, BiosKey{0, 132}},
      {K::Up, Ctrl, std::nullopt},
      {K::Delete, Ctrl, std::nullopt},
      {K::Left, Alt, std::nullopt},
      // The keypad: digits with Num Lock (Shift inverts it), cursor keys without.
      {K::Keypad5, Num, BiosKey{'5', 0x4C}},
      {K::Keypad5, None, std::nullopt},
      {K::Keypad7, None, BiosKey{0, 71}},
      {K::Keypad7, Num, BiosKey{'7', 0x47}},
      {K::Keypad7, Num | Shift, BiosKey{0, 71}},
      {K::Keypad7, Shift, BiosKey{'7', 0x47}},
      {K::Keypad0, Num, BiosKey{'0', 0x52}},
      {K::Keypad0, None, BiosKey{0, 82}},
      {K::KeypadPeriod, Num, BiosKey{'.', 0x53}},
      {K::KeypadPeriod, None, BiosKey{0, 83}},
      {K::Keypad4, Ctrl | Num, BiosKey{0, 115}},
      {K::Keypad8, Alt | Num, std::nullopt},
      {K::KeypadDivide, None, BiosKey{'/', 0x35}},
      {K::KeypadMultiply, Shift, BiosKey{'*', 0x37}},
      {K::KeypadMinus, None, BiosKey{'-', 0x4A}},
      {K::KeypadPlus, Num, BiosKey{'+', 0x4E}},
      {K::KeypadEnter, None, BiosKey{13, 0x1C}},
      {K::KeypadEnter, Ctrl, BiosKey{10, 0x1C}},
      {K::KeypadPlus, Ctrl, std::nullopt},
      {K::KeypadMinus, Alt, std::nullopt},
      // Not keys.
      {K::None, None, std::nullopt},
      {K::Count, None, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<BiosKey> code = BiosKeyFor(c.key, c.mods);
    ASSERT_EQ(code.has_value(), c.code.has_value()) << Describe(c.key, c.mods);
    if (code) {
      EXPECT_EQ(int(code->ch), int(c.code->ch)) << Describe(c.key, c.mods);
      EXPECT_EQ(int(code->scan), int(c.code->scan)) << Describe(c.key, c.mods);
    }
  }
}

TEST(KeyTable, TypedCharactersComeWithTheScanCodeOfTheirKey) {
  struct Case {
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
    EXPECT_EQ(int(key.ch), int(c.ch));
    EXPECT_EQ(int(key.scan), int(c.scan)) << "character " << int(c.ch);
  }
}

TEST(KeyTable, TypedCharactersAgreeWithTheKeysThatTypeThem) {
  // Every printable character a main-block key gives, unshifted or shifted,
  // maps back to that key's code.
  for (int k = static_cast<int>(K::A); k <= static_cast<int>(K::Slash); ++k) {
    for (Mods mods : {None, Shift}) {
      std::optional<BiosKey> code = BiosKeyFor(static_cast<HostKey>(k), mods);
      if (!code || code->ch < 32 || code->ch > 126) continue;
      EXPECT_EQ(BiosKeyForChar(code->ch), *code) << Describe(static_cast<HostKey>(k), mods);
    }
  }
}

}  // namespace
