// Keys as hosts name them. A host turns what its window system or terminal
// reports into a HostKey and modifiers; the platform's one key table turns
// those into the BIOS character and scan code a PC keyboard would give.
#pragma once
#include <cstdint>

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

// The keys of a run by their number: LetterKey(0) is A, DigitKey(7) is 7,
// FunctionKey(1) is F1, KeypadKey(5) is keypad 5.
constexpr HostKey LetterKey(int i) { return static_cast<HostKey>(static_cast<int>(HostKey::A) + i); }
constexpr HostKey DigitKey(int n) { return static_cast<HostKey>(static_cast<int>(HostKey::Digit0) + n); }
constexpr HostKey FunctionKey(int n) { return static_cast<HostKey>(static_cast<int>(HostKey::F1) + n - 1); }
constexpr HostKey KeypadKey(int n) { return static_cast<HostKey>(static_cast<int>(HostKey::Keypad0) + n); }

// Where a host's keyboard input goes: a key with its modifiers (through the
// key table), a typed character, or a code made up on the keypad (Alt and
// digits). The hosts queue it for the keyboard buffer
// (host/common/machine_key_queue.h); tests record what arrives.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void Key(HostKey key, Mods mods) = 0;
  virtual void Char(std::uint8_t cp437) = 0;
  virtual void Code(std::uint8_t ch, std::uint8_t scan) = 0;
};

// The key of the US layout that types printable ASCII character `c`, with
// Shift added to `mods` when it takes Shift; None for anything else. From the
// platform's key table, so hosts that receive characters and the table agree.
HostKey UsKeyForChar(char32_t c, Mods& mods);

}  // namespace pc
