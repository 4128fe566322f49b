/*
 * Turns a browser's key events and pasted text into calls on one key sink: characters as CP437
 * bytes, other keys as host keys with modifiers, and bare codes for Alt entry and Ctrl+Break. A
 * key press goes through ordered cases, and the first that fits ends it. The Alt code builds up
 * over several presses and is delivered when Alt goes up, unless another usable key or a loss of
 * focus clears it first. Pasting leaves that state alone and carries only its carriage return flag
 * between calls.
 */
#include "host/web/web_keys.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/cp437.h"

namespace pc::web {
namespace {

// Keys named by their place alone.
constexpr std::array<std::pair<std::string_view, HostKey>, 33> PlacedKeys{{
    {"Enter", HostKey::Enter},
    {"Escape", HostKey::Escape},
    {"Tab", HostKey::Tab},
    {"Backspace", HostKey::Backspace},
    {"Space", HostKey::Space},
    {"ArrowUp", HostKey::Up},
    {"ArrowDown", HostKey::Down},
    {"ArrowLeft", HostKey::Left},
    {"ArrowRight", HostKey::Right},
    {"Home", HostKey::Home},
    {"End", HostKey::End},
    {"PageUp", HostKey::PageUp},
    {"PageDown", HostKey::PageDown},
    {"Insert", HostKey::Insert},
    {"Delete", HostKey::Delete},
    {"NumpadDecimal", HostKey::KeypadPeriod},
    {"NumpadDivide", HostKey::KeypadDivide},
    {"NumpadMultiply", HostKey::KeypadMultiply},
    {"NumpadSubtract", HostKey::KeypadMinus},
    {"NumpadAdd", HostKey::KeypadPlus},
    {"NumpadEnter", HostKey::KeypadEnter},
    {"Minus", HostKey::Minus},
    {"Equal", HostKey::Equals},
    {"BracketLeft", HostKey::LeftBracket},
    {"BracketRight", HostKey::RightBracket},
    {"Backslash", HostKey::Backslash},
    {"Semicolon", HostKey::Semicolon},
    {"Quote", HostKey::Apostrophe},
    {"Backquote", HostKey::Grave},
    {"Comma", HostKey::Comma},
    {"Period", HostKey::Period},
    {"Slash", HostKey::Slash},
    {"IntlBackslash", HostKey::Backslash},
}};

bool IsKeypad(std::string_view code) { return code.starts_with("Numpad"); }

// The prefix is six characters long, so "Numpad7" gives 7 while "NumpadAdd" gives -1; 0 cannot
// mean failure because it is a digit.
int KeypadDigit(std::string_view code) {
  if (code.size() == 7 && IsKeypad(code) && code[6] >= '0' && code[6] <= '9') return code[6] - '0';
  return -1;
}

// The one character `key` types, if it names one ("a", "é", " "; not "Enter").
std::optional<char32_t> OneCharacter(std::string_view key) {
  std::size_t pos = 0;
  std::optional<char32_t> cp = DecodeUtf8(key, pos);
  // Text left after the first character means a key name: "Enter" decodes its E and stops at 1 of
  // 5.
  if (!cp || pos != key.size() || *cp < 0x20 || *cp == 0x7F) return std::nullopt;
  return cp;
}

}  // namespace

HostKey HostKeyForCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') return LetterKey(code[3] - 'A');
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') return DigitKey(code[5] - '0');
  if (int digit = KeypadDigit(code); digit >= 0) return KeypadKey(digit);
  // At most two digits follow the F, so "F12" builds 1, then 12; "F0" and "F13" fall outside the
  // range and give None.
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return HostKey::None;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 12 ? FunctionKey(n) : HostKey::None;
  }
  for (const auto& [name, key] : PlacedKeys) {
    if (name == code) return key;
  }
  return HostKey::None;
}

Mods ModsFor(std::uint8_t browserMods) {
  Mods mods = ModNone;
  if (browserMods & BrowserShift) mods |= ModShift;
  // With AltGr set both flags are dropped, so 2 + 4 + 32 gives no modifiers and KeyDown takes the
  // key for a typed character.
  if (!(browserMods & BrowserAltGraph)) {
    if (browserMods & BrowserCtrl) mods |= ModCtrl;
    if (browserMods & BrowserAlt) mods |= ModAlt;
  }
  if (browserMods & BrowserCapsLock) mods |= ModCapsLock;
  if (browserMods & BrowserNumLock) mods |= ModNumLock;
  return mods;
}

void WebKeys::KeyDown(std::string_view code, std::string_view key, std::uint8_t browserMods, bool repeat) {
  const Mods mods = ModsFor(browserMods);
  const bool alt = (mods & ModAlt) != 0, ctrl = (mods & ModCtrl) != 0;
  // Must come before the reset below, which would wipe the number after each digit.
  if (int digit = KeypadDigit(code); digit >= 0 && alt && !ctrl) {
    altCode_.Digit(digit, repeat);
    return;
  }
  // Pause has no entry in the place table, so further down it would be dropped as unknown.
  if (ctrl && code == "Pause") {
    // Ctrl+Break (`key` "Cancel" in most browsers): the BIOS puts an empty
    // code in the buffer (what ends a program reading the console).
    if (!repeat) target_.Code(0, 0);
    return;
  }
  HostKey byPlace = HostKeyForCode(code);
  std::optional<char32_t> typed = OneCharacter(key);
  // Returning before the reset lets a modifier pressed between digits keep the Alt code.
  if (byPlace == HostKey::None && !typed) return;  // a modifier, a dead key, a key the PC lacks
  altCode_.Reset();
  // A typewriter key that types nothing by itself (a dead key, a key of an
  // input method) gives its character with the next key, if any.
  if (!typed && !alt && !ctrl && common::IsTypewriterKey(byPlace)) return;
  // Keypad keys go on by place, with NumLock among their modifiers. A character CP437 lacks is
  // dropped here, not sent by its place.
  if (typed && !alt && !ctrl && !IsKeypad(code)) {
    if (std::optional<Byte> ch = UnicodeToCp437(*typed); ch && *ch != 0) target_.Char(*ch);
    return;
  }
  HostKey hostKey = byPlace;
  // With Ctrl held, code "KeyQ" with key "a" goes as A; a character with no US key keeps its
  // place.
  if (typed && common::IsTypewriterKey(byPlace)) {
    Mods ignored = ModNone;
    if (HostKey cap = UsKeyForChar(*typed, ignored); cap != HostKey::None) hostKey = cap;
  }
  if (hostKey != HostKey::None) target_.Key(hostKey, mods);
}

void WebKeys::KeyUp(std::string_view code) {
  if (code == "AltLeft" || code == "AltRight") {
    if (std::optional<Byte> entered = altCode_.Released()) target_.Code(*entered, 0);
  }
}

// Alt may be released while the page is not listening, and leftover digits would then join the
// next code.
void WebKeys::FocusLost() { altCode_.Reset(); }

void WebKeys::Paste(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::optional<char32_t> cp = DecodeUtf8(utf8, pos);
    // Skipping malformed input relies on the decoder moving pos forward even when it fails;
    // otherwise this loop would not end.
    if (!cp) continue;
    // CR, LF, LF gives two Enters: the first LF is swallowed and clears the flag. As a member, the
    // flag also joins a CR and LF split across two calls.
    bool afterCr = std::exchange(pastedCr_, *cp == '\r');
    if (*cp == '\n' && afterCr) continue;
    if (*cp == '\r' || *cp == '\n') {
      target_.Key(HostKey::Enter, ModNone);
    } else if (*cp == '\t') {
      target_.Key(HostKey::Tab, ModNone);
    } else if (*cp >= 0x20) {
      if (std::optional<Byte> ch = UnicodeToCp437(*cp); ch && *ch != 0) target_.Char(*ch);
    }
  }
}

}  // namespace pc::web
