// The one key table of the emulated PC: host keys with modifiers to the
// character and scan code that an AT's BIOS puts in its buffer for a US
// enhanced (101-key) keyboard, the US layout's characters back to their keys,
// and the basic keyboard read's view of what the buffer holds.
//
// The buffer holds the enhanced keyboard's codes as the BIOS stores them: the
// grey cursor keys with character E0h, keypad Enter and keypad / with scan
// code E0h, and the combinations the 84-key keyboard did not have either with
// a scan code above 84h (F11, F12, Ctrl+Up, Alt with a grey key, Ctrl+Tab,
// ...) or with the fill-in character F0h (Alt+Enter, Alt+[, Alt with a
// keypad operator, ...). The basic read, int 16h functions 0 and 1, which the
// console library uses, drops those and gives the grey keys the keypad's
// codes; only the enhanced read (function 10h) would return them.
// Modifiers rank as the BIOS ranks them: Alt, then Ctrl, then Shift.
#include <array>

#include "platform/machine.h"

namespace pc {
namespace {

constexpr int None = -1;  // the combination gives no code

// Codes as the BIOS writes them, scan code in the high byte.
constexpr int Code(int scan, int ch) { return scan << 8 | ch; }
constexpr int ChOf(int code) { return code & 0xFF; }
constexpr int ScanOf(int code) { return code >> 8; }

constexpr int Grey = 0xE0;    // the character of a grey key, the scan code of keypad Enter and /
constexpr int FillIn = 0xF0;  // the character of an Alt code only the enhanced read returns
constexpr int LastBasicScan = 0x84;  // the 84-key keyboard's codes end at Ctrl+PgUp

// A key with one code for each shift state (letters apart: Caps Lock).
struct KeyCodes {
  HostKey key;
  int normal, shift, ctrl, alt;
};

constexpr std::array<KeyCodes, 31> Keys{{
    // The typewriter block.
    {HostKey::Digit1, 0x0231, 0x0221, None, 0x7800},
    {HostKey::Digit2, 0x0332, 0x0340, 0x0300, 0x7900},
    {HostKey::Digit3, 0x0433, 0x0423, None, 0x7A00},
    {HostKey::Digit4, 0x0534, 0x0524, None, 0x7B00},
    {HostKey::Digit5, 0x0635, 0x0625, None, 0x7C00},
    {HostKey::Digit6, 0x0736, 0x075E, 0x071E, 0x7D00},
    {HostKey::Digit7, 0x0837, 0x0826, None, 0x7E00},
    {HostKey::Digit8, 0x0938, 0x092A, None, 0x7F00},
    {HostKey::Digit9, 0x0A39, 0x0A28, None, 0x8000},
    {HostKey::Digit0, 0x0B30, 0x0B29, None, 0x8100},
    {HostKey::Minus, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {HostKey::Equals, 0x0D3D, 0x0D2B, None, 0x8300},
    {HostKey::LeftBracket, 0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0},
    {HostKey::RightBracket, 0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0},
    {HostKey::Backslash, 0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0},
    {HostKey::Semicolon, 0x273B, 0x273A, None, 0x27F0},
    {HostKey::Apostrophe, 0x2827, 0x2822, None, 0x28F0},
    {HostKey::Grave, 0x2960, 0x297E, None, 0x29F0},
    {HostKey::Comma, 0x332C, 0x333C, None, 0x33F0},
    {HostKey::Period, 0x342E, 0x343E, None, 0x34F0},
    {HostKey::Slash, 0x352F, 0x353F, None, 0x35F0},
    {HostKey::Space, 0x3920, 0x3920, 0x3920, 0x3920},
    {HostKey::Enter, 0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0},
    {HostKey::Escape, 0x011B, 0x011B, 0x011B, 0x01F0},
    {HostKey::Tab, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {HostKey::Backspace, 0x0E08, 0x0E08, 0x0E7F, 0x0EF0},
    // The keypad's operators; Enter and / are the enhanced keyboard's own.
    {HostKey::KeypadDivide, 0xE02F, 0xE02F, 0x9500, 0xA400},
    {HostKey::KeypadMultiply, 0x372A, 0x372A, 0x9600, 0x37F0},
    {HostKey::KeypadMinus, 0x4A2D, 0x4A2D, 0x8E00, 0x4AF0},
    {HostKey::KeypadPlus, 0x4E2B, 0x4E2B, 0x9000, 0x4EF0},
    {HostKey::KeypadEnter, 0xE00D, 0xE00D, 0xE00A, 0xA600},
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
  Byte ctrlScan;
  char digit;
};

constexpr std::array<CursorKey, 11> CursorKeys{{
    {HostKey::Insert, HostKey::Keypad0, 0x52, 0x92, '0'},
    {HostKey::End, HostKey::Keypad1, 0x4F, 0x75, '1'},
    {HostKey::Down, HostKey::Keypad2, 0x50, 0x91, '2'},
    {HostKey::PageDown, HostKey::Keypad3, 0x51, 0x76, '3'},
    {HostKey::Left, HostKey::Keypad4, 0x4B, 0x73, '4'},
    {HostKey::None, HostKey::Keypad5, 0x4C, 0x8F, '5'},
    {HostKey::Right, HostKey::Keypad6, 0x4D, 0x74, '6'},
    {HostKey::Home, HostKey::Keypad7, 0x47, 0x77, '7'},
    {HostKey::Up, HostKey::Keypad8, 0x48, 0x8D, '8'},
    {HostKey::PageUp, HostKey::Keypad9, 0x49, 0x84, '9'},
    {HostKey::Delete, HostKey::KeypadPeriod, 0x53, 0x93, '.'},
}};
// Alt with a grey cursor key: its scan code moved up by 50h, character 0.
constexpr int GreyAltOffset = 0x50;

std::optional<BiosKey> Make(int code) {
  if (code == None) return std::nullopt;
  return BiosKey{static_cast<Byte>(ChOf(code)), static_cast<Byte>(ScanOf(code))};
}

int Index(HostKey key, HostKey first) { return static_cast<int>(key) - static_cast<int>(first); }

bool InRange(HostKey key, HostKey first, HostKey last) {
  return key >= first && key <= last;
}

// A typed character is the typewriter block's: the keypad's characters
// have keys there too.
bool Typewriter(const KeyCodes& k) { return !InRange(k.key, HostKey::KeypadDivide, HostKey::KeypadEnter); }

std::optional<BiosKey> FromKey(const KeyCodes& k, Mods mods) {
  if (mods & ModAlt) return Make(k.alt);
  if (mods & ModCtrl) return Make(k.ctrl);
  if (mods & ModShift) return Make(k.shift);
  return Make(k.normal);
}

std::optional<BiosKey> FromLetter(int n, Mods mods) {
  int scan = LetterScans[static_cast<std::size_t>(n)];
  if (mods & ModAlt) return Make(Code(scan, 0));
  if (mods & ModCtrl) return Make(Code(scan, n + 1));
  bool upper = ((mods & ModShift) != 0) != ((mods & ModCapsLock) != 0);
  return Make(Code(scan, (upper ? 'A' : 'a') + n));
}

std::optional<BiosKey> FromFunctionKey(int n, Mods mods) {
  // F1..F10 in one run of codes for each shift state; F11 and F12 apart.
  if (n < 10) {
    int base = (mods & ModAlt) ? 0x68 : (mods & ModCtrl) ? 0x5E : (mods & ModShift) ? 0x54 : 0x3B;
    return Make(Code(base + n, 0));
  }
  int base = (mods & ModAlt) ? 0x8B : (mods & ModCtrl) ? 0x89 : (mods & ModShift) ? 0x87 : 0x85;
  return Make(Code(base + (n - 10), 0));
}

std::optional<BiosKey> FromGreyKey(const CursorKey& k, Mods mods) {
  // The grey keys ignore Shift and Num Lock.
  if (mods & ModAlt) return Make(Code(k.scan + GreyAltOffset, 0));
  if (mods & ModCtrl) return Make(Code(k.ctrlScan, Grey));
  return Make(Code(k.scan, Grey));
}

std::optional<BiosKey> FromKeypadKey(const CursorKey& k, Mods mods) {
  // Alt with keypad digits makes up a character code: the hosts do that.
  if (mods & ModAlt) return std::nullopt;
  if (mods & ModCtrl) return Make(Code(k.ctrlScan, 0));
  // Shift inverts Num Lock.
  if (((mods & ModNumLock) != 0) != ((mods & ModShift) != 0)) return Make(Code(k.scan, k.digit));
  if (k.grey == HostKey::None) return std::nullopt;  // keypad 5 without Num Lock
  return Make(Code(k.scan, 0));
}

}  // namespace

std::optional<BiosKey> BiosKeyFor(HostKey key, Mods mods) {
  if (InRange(key, HostKey::A, HostKey::Z)) return FromLetter(Index(key, HostKey::A), mods);
  if (InRange(key, HostKey::F1, HostKey::F12)) return FromFunctionKey(Index(key, HostKey::F1), mods);
  for (const KeyCodes& k : Keys) {
    if (k.key == key) return FromKey(k, mods);
  }
  for (const CursorKey& k : CursorKeys) {
    if (k.grey == key && key != HostKey::None) return FromGreyKey(k, mods);
    if (k.keypad == key) return FromKeypadKey(k, mods);
  }
  return std::nullopt;
}

std::optional<BiosKey> BasicReadOf(BiosKey key) {
  if (key.scan == Grey) {
    // Keypad Enter and / read as the main block's keys.
    key.scan = key.ch == '/' ? ScanOf(0x352F) : ScanOf(0x1C0D);
    return key;
  }
  if (key.scan > LastBasicScan) return std::nullopt;
  // A character F0h or E0h without a scan code is one typed as a number
  // (Alt and the keypad's digits): a character like any other.
  if (key.scan != 0 && key.ch == FillIn) return std::nullopt;
  if (key.scan != 0 && key.ch == Grey) key.ch = 0;
  return key;
}

HostKey UsKeyForChar(char32_t c, Mods& mods) {
  if (c >= 'a' && c <= 'z') return LetterKey(static_cast<int>(c - 'a'));
  if (c >= 'A' && c <= 'Z') {
    mods |= ModShift;
    return LetterKey(static_cast<int>(c - 'A'));
  }
  if (c < 0x20 || c > 0x7E) return HostKey::None;
  const int ch = static_cast<int>(c);
  for (const KeyCodes& k : Keys) {
    if (!Typewriter(k)) continue;
    if (ChOf(k.normal) == ch) return k.key;
    if (ChOf(k.shift) == ch) {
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
  if (cp437 != 0) {
    for (const KeyCodes& k : Keys) {
      if (!Typewriter(k)) continue;
      for (int code : {k.normal, k.shift, k.ctrl}) {
        if (code != None && ChOf(code) == cp437) return {cp437, static_cast<Byte>(ScanOf(code))};
      }
    }
  }
  return {cp437, 0};
}

}  // namespace pc
