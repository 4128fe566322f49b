// Keys as hosts name them. A host turns what its window system or terminal
// reports into a HostKey and modifiers; the platform's one key table turns
// those into the BIOS character and scan code a PC keyboard would give.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

enum class HostKey : std::uint8_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Space, Enter, Escape, Tab, Backspace,
  Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe,
  Grave, Comma, Period, Slash,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7,
  Keypad8, Keypad9, KeypadPeriod, KeypadDivide, KeypadMultiply, KeypadMinus,
  KeypadPlus, KeypadEnter,
  Count
};

// Modifier state at the moment of the key press.
enum Mod : std::uint8_t {
  ModNone = 0,
  ModShift = 1,
  ModCtrl = 2,
  ModAlt = 4,
  ModCapsLock = 8,
  ModNumLock = 16,
};
using Mods = std::uint8_t;

// The key's name as scripts and logs spell it ("F2", "Enter", "Left", "A",
// "1", "KP5"); empty for None. Lookup is case-insensitive.
std::string_view HostKeyName(HostKey key);
HostKey HostKeyFromName(std::string_view name);

}  // namespace pc
