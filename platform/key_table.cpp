// The one key table of the emulated PC: host keys with modifiers to the
// character and scan code that a US-layout PC keyboard puts in the BIOS
// buffer, and the US layout's characters back to their keys.
//
// The codes are those the BIOS's basic keyboard read returns, plus F11 and
// F12. The grey cursor keys give character 0 (as the keypad does with Num
// Lock off) because the programs take 0 as the extended-key prefix.
// Modifiers rank as the BIOS ranks them: Alt, then Ctrl, then Shift.
#include <array>

#include "platform/machine.h"

namespace pc {
namespace {

constexpr int None = -1;

struct Code {
  int ch = None;  // None: the combination gives no code
  int scan = 0;
};

// A key of the typewriter block: one scan code, a character for each shift
// state, and an Alt code.
struct MainKey {
  HostKey key;
  Byte scan;
  int normal, shift, ctrl;  // characters with the key's scan code, or None
  int altCh, altScan;       // altScan None: Alt gives nothing
};

constexpr std::array<MainKey, 24> MainKeys{{
    {HostKey::Digit1, 0x02, '1', '!', None, 0, 0x78},
    {HostKey::Digit2, 0x03, '2', '@', 0, 0, 0x79},
    {HostKey::Digit3, 0x04, '3', '#', None, 0, 0x7A},
    {HostKey::Digit4, 0x05, '4', '$', None, 0, 0x7B},
    {HostKey::Digit5, 0x06, '5', '%', None, 0, 0x7C},
    {HostKey::Digit6, 0x07, '6', '^', 0x1E, 0, 0x7D},
    {HostKey::Digit7, 0x08, '7', '&', None, 0, 0x7E},
    {HostKey::Digit8, 0x09, '8', '*', None, 0, 0x7F},
    {HostKey::Digit9, 0x0A, '9', '(', None, 0, 0x80},
    {HostKey::Digit0, 0x0B, '0', ')', None, 0, 0x81},
    {HostKey::Minus, 0x0C, '-', '_', 0x1F, 0, 0x82},
    {HostKey::Equals, 0x0D, '=', '+', None, 0, 0x83},
    {HostKey::LeftBracket, 0x1A, '[', '{', 0x1B, 0, None},
    {HostKey::RightBracket, 0x1B, ']', '}', 0x1D, 0, None},
    {HostKey::Backslash, 0x2B, '\\', '|', 0x1C, 0, None},
    {HostKey::Semicolon, 0x27, ';', ':', None, 0, None},
    {HostKey::Apostrophe, 0x28, '\'', '"', None, 0, None},
    {HostKey::Grave, 0x29, '`', '~', None, 0, None},
    {HostKey::Comma, 0x33, ',', '<', None, 0, None},
    {HostKey::Period, 0x34, '.', '>', None, 0, None},
    {HostKey::Slash, 0x35, '/', '?', None, 0, None},
    {HostKey::Space, 0x39, ' ', ' ', ' ', ' ', 0x39},
    {HostKey::Enter, 0x1C, 13, 13, 10, 0, None},
    {HostKey::Escape, 0x01, 27, 27, 27, 0, None},
}};

// Keys outside the table above that share its layout.
constexpr std::array<MainKey, 2> EditKeys{{
    {HostKey::Tab, 0x0F, 9, 0, None, 0, None},
    {HostKey::Backspace, 0x0E, 8, 8, 127, 0, None},
}};

constexpr std::array<Byte, 26> LetterScans{
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Cursor keys, in the order of the keypad keys that double as them:
// Ins, End, Down, PgDn, Left, (5), Right, Home, Up, PgUp, Del.
struct CursorKey {
  HostKey grey;
  HostKey keypad;
  Byte scan;
  int ctrlScan;  // None: Ctrl gives nothing
  char digit;
};

constexpr std::array<CursorKey, 11> CursorKeys{{
    {HostKey::Insert, HostKey::Keypad0, 0x52, None, '0'},
    {HostKey::End, HostKey::Keypad1, 0x4F, 0x75, '1'},
    {HostKey::Down, HostKey::Keypad2, 0x50, None, '2'},
    {HostKey::PageDown, HostKey::Keypad3, 0x51, 0x76, '3'},
    {HostKey::Left, HostKey::Keypad4, 0x4B, 0x73, '4'},
    {HostKey::None, HostKey::Keypad5, 0x4C, None, '5'},
    {HostKey::Right, HostKey::Keypad6, 0x4D, 0x74, '6'},
    {HostKey::Home, HostKey::Keypad7, 0x47, 0x77, '7'},
    {HostKey::Up, HostKey::Keypad8, 0x48, None, '8'},
    {HostKey::PageUp, HostKey::Keypad9, 0x49, 0x84, '9'},
    {HostKey::Delete, HostKey::KeypadPeriod, 0x53, None, '.'},
}};

// The keypad's operator keys: the character with its scan code, unshifted
// and shifted; Ctrl gives `ctrl` (None: nothing); Alt gives nothing.
struct PadKey {
  HostKey key;
  Byte scan;
  int ch;
  int ctrl;
};

constexpr std::array<PadKey, 5> PadKeys{{
    {HostKey::KeypadDivide, 0x35, '/', None},
    {HostKey::KeypadMultiply, 0x37, '*', None},
    {HostKey::KeypadMinus, 0x4A, '-', None},
    {HostKey::KeypadPlus, 0x4E, '+', None},
    {HostKey::KeypadEnter, 0x1C, 13, 10},
}};

std::optional<BiosKey> Make(int ch, int scan) {
  if (ch == None || scan == None) return std::nullopt;
  return BiosKey{static_cast<Byte>(ch), static_cast<Byte>(scan)};
}

int Index(HostKey key, HostKey first) { return static_cast<int>(key) - static_cast<int>(first); }

bool InRange(HostKey key, HostKey first, HostKey last) {
  return key >= first && key <= last;
}

std::optional<BiosKey> FromMainKey(const MainKey& k, Mods mods) {
  if (mods & ModAlt) return Make(k.altCh, k.altScan);
  if (mods & ModCtrl) return Make(k.ctrl, k.scan);
  if (mods & ModShift) return Make(k.shift, k.scan);
  return Make(k.normal, k.scan);
}

std::optional<BiosKey> FromLetter(int n, Mods mods) {
  int scan = LetterScans[static_cast<std::size_t>(n)];
  if (mods & ModAlt) return Make(0, scan);
  if (mods & ModCtrl) return Make(n + 1, scan);
  bool upper = ((mods & ModShift) != 0) != ((mods & ModCapsLock) != 0);
  return Make((upper ? 'A' : 'a') + n, scan);
}

std::optional<BiosKey> FromFunctionKey(int n, Mods mods) {
  // F1..F10 in one run of codes for each shift state; F11 and F12 apart.
  if (n < 10) {
    int base = (mods & ModAlt) ? 0x68 : (mods & ModCtrl) ? 0x5E : (mods & ModShift) ? 0x54 : 0x3B;
    return Make(0, base + n);
  }
  int base = (mods & ModAlt) ? 0x8B : (mods & ModCtrl) ? 0x89 : (mods & ModShift) ? 0x87 : 0x85;
  return Make(0, base + (n - 10));
}

std::optional<BiosKey> FromCursorKey(const CursorKey& k, bool keypad, Mods mods) {
  if (mods & ModAlt) return std::nullopt;
  if (mods & ModCtrl) return Make(0, k.ctrlScan);
  // Shift inverts Num Lock on the keypad; the grey keys ignore both.
  bool numeric = keypad && (((mods & ModNumLock) != 0) != ((mods & ModShift) != 0));
  if (numeric) return Make(k.digit, k.scan);
  if (k.grey == HostKey::None) return std::nullopt;  // keypad 5 without Num Lock
  return Make(0, k.scan);
}

}  // namespace

std::optional<BiosKey> BiosKeyFor(HostKey key, Mods mods) {
  if (InRange(key, HostKey::A, HostKey::Z)) return FromLetter(Index(key, HostKey::A), mods);
  if (InRange(key, HostKey::F1, HostKey::F12)) return FromFunctionKey(Index(key, HostKey::F1), mods);
  for (const MainKey& k : MainKeys) {
    if (k.key == key) return FromMainKey(k, mods);
  }
  for (const MainKey& k : EditKeys) {
    if (k.key == key) return FromMainKey(k, mods);
  }
  for (const CursorKey& k : CursorKeys) {
    if (k.grey == key) return FromCursorKey(k, false, mods);
    if (k.keypad == key) return FromCursorKey(k, true, mods);
  }
  for (const PadKey& k : PadKeys) {
    if (k.key != key) continue;
    if (mods & ModAlt) return std::nullopt;
    if (mods & ModCtrl) return Make(k.ctrl, k.scan);
    return Make(k.ch, k.scan);
  }
  return std::nullopt;
}

HostKey UsKeyForChar(char32_t c, Mods& mods) {
  if (c >= 'a' && c <= 'z') return LetterKey(static_cast<int>(c - 'a'));
  if (c >= 'A' && c <= 'Z') {
    mods |= ModShift;
    return LetterKey(static_cast<int>(c - 'A'));
  }
  if (c < 0x20 || c > 0x7E) return HostKey::None;
  const int ch = static_cast<int>(c);
  for (const MainKey& k : MainKeys) {
    if (k.normal == ch) return k.key;
    if (k.shift == ch) {
      mods |= ModShift;
      return k.key;
    }
  }
  return HostKey::None;
}

BiosKey BiosKeyForChar(Byte cp437) {
  // The keys that type the control characters outright come first: Enter
  // for 13 rather than Ctrl+M.
  switch (cp437) {
    case 8: return {8, 0x0E};
    case 9: return {9, 0x0F};
    case 10: return {10, 0x1C};
    case 13: return {13, 0x1C};
    case 27: return {27, 0x01};
    case 127: return {127, 0x0E};
    default: break;
  }
  if (cp437 >= 1 && cp437 <= 26) return {cp437, LetterScans[cp437 - 1u]};
  if (cp437 >= 'a' && cp437 <= 'z') return {cp437, LetterScans[cp437 - 'a']};
  if (cp437 >= 'A' && cp437 <= 'Z') return {cp437, LetterScans[cp437 - 'A']};
  for (const MainKey& k : MainKeys) {
    if (k.normal == cp437 || k.shift == cp437 || (k.ctrl == cp437 && cp437 != 0)) {
      return {cp437, k.scan};
    }
  }
  return {cp437, 0};
}

}  // namespace pc
