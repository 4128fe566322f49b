/*
 * Turns each SDL key press, release and text event into codes, keys or characters for the key
 * sink, or into a shortcut handed back to the caller. A press is first resolved to a host key and
 * modifiers, then KeyDown decides whether the key itself is sent or its text is awaited. One flag,
 * dropText_, links the two: a press that has been dealt with sets it, and the next text event is
 * swallowed. This works only if events arrive here in SDL's order. A number typed with Alt gathers
 * in altCode_ across presses until an Alt key is released.
 */
#include "host/sdl/key_input.h"

#include <array>
#include <utility>

#include "platform/cp437.h"

namespace pc::sdl {
namespace {

// Keys that are found by their place on the keyboard.
constexpr std::array<std::pair<SDL_Scancode, HostKey>, 52> PlacedKeys{{
    {SDL_SCANCODE_RETURN, HostKey::Enter},
    {SDL_SCANCODE_RETURN2, HostKey::Enter},
    {SDL_SCANCODE_ESCAPE, HostKey::Escape},
    {SDL_SCANCODE_TAB, HostKey::Tab},
    {SDL_SCANCODE_BACKSPACE, HostKey::Backspace},
    {SDL_SCANCODE_F1, HostKey::F1},
    {SDL_SCANCODE_F2, HostKey::F2},
    {SDL_SCANCODE_F3, HostKey::F3},
    {SDL_SCANCODE_F4, HostKey::F4},
    {SDL_SCANCODE_F5, HostKey::F5},
    {SDL_SCANCODE_F6, HostKey::F6},
    {SDL_SCANCODE_F7, HostKey::F7},
    {SDL_SCANCODE_F8, HostKey::F8},
    {SDL_SCANCODE_F9, HostKey::F9},
    {SDL_SCANCODE_F10, HostKey::F10},
    {SDL_SCANCODE_F11, HostKey::F11},
    {SDL_SCANCODE_F12, HostKey::F12},
    {SDL_SCANCODE_UP, HostKey::Up},
    {SDL_SCANCODE_DOWN, HostKey::Down},
    {SDL_SCANCODE_LEFT, HostKey::Left},
    {SDL_SCANCODE_RIGHT, HostKey::Right},
    {SDL_SCANCODE_HOME, HostKey::Home},
    {SDL_SCANCODE_END, HostKey::End},
    {SDL_SCANCODE_PAGEUP, HostKey::PageUp},
    {SDL_SCANCODE_PAGEDOWN, HostKey::PageDown},
    {SDL_SCANCODE_INSERT, HostKey::Insert},
    {SDL_SCANCODE_DELETE, HostKey::Delete},
    {SDL_SCANCODE_KP_0, HostKey::Keypad0},
    {SDL_SCANCODE_KP_1, HostKey::Keypad1},
    {SDL_SCANCODE_KP_2, HostKey::Keypad2},
    {SDL_SCANCODE_KP_3, HostKey::Keypad3},
    {SDL_SCANCODE_KP_4, HostKey::Keypad4},
    {SDL_SCANCODE_KP_5, HostKey::Keypad5},
    {SDL_SCANCODE_KP_6, HostKey::Keypad6},
    {SDL_SCANCODE_KP_7, HostKey::Keypad7},
    {SDL_SCANCODE_KP_8, HostKey::Keypad8},
    {SDL_SCANCODE_KP_9, HostKey::Keypad9},
    {SDL_SCANCODE_KP_PERIOD, HostKey::KeypadPeriod},
    {SDL_SCANCODE_KP_DIVIDE, HostKey::KeypadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, HostKey::KeypadMultiply},
    {SDL_SCANCODE_KP_MINUS, HostKey::KeypadMinus},
    {SDL_SCANCODE_KP_PLUS, HostKey::KeypadPlus},
    {SDL_SCANCODE_KP_ENTER, HostKey::KeypadEnter},
    // The typewriter block, for layouts whose caps show other characters.
    {SDL_SCANCODE_MINUS, HostKey::Minus},
    {SDL_SCANCODE_EQUALS, HostKey::Equals},
    {SDL_SCANCODE_LEFTBRACKET, HostKey::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, HostKey::RightBracket},
    {SDL_SCANCODE_BACKSLASH, HostKey::Backslash},
    {SDL_SCANCODE_SEMICOLON, HostKey::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, HostKey::Apostrophe},
    {SDL_SCANCODE_GRAVE, HostKey::Grave},
    {SDL_SCANCODE_SPACE, HostKey::Space},
}};

// Consulted last, when the cap gave no key: a French layout's "!" in the slash's place still
// becomes Slash, while its ";" in the comma's place has already been found as Semicolon.
constexpr std::array<std::pair<SDL_Scancode, HostKey>, 3> PlacedPunctuation{{
    {SDL_SCANCODE_COMMA, HostKey::Comma},
    {SDL_SCANCODE_PERIOD, HostKey::Period},
    {SDL_SCANCODE_SLASH, HostKey::Slash},
}};

// Typewriter keys by the US character on their cap.
HostKey ByCap(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return LetterKey(sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return DigitKey(sym - SDLK_0);
  switch (sym) {
    case SDLK_MINUS: return HostKey::Minus;
    case SDLK_EQUALS: return HostKey::Equals;
    case SDLK_LEFTBRACKET: return HostKey::LeftBracket;
    case SDLK_RIGHTBRACKET: return HostKey::RightBracket;
    case SDLK_BACKSLASH: return HostKey::Backslash;
    case SDLK_SEMICOLON: return HostKey::Semicolon;
    case SDLK_QUOTE: return HostKey::Apostrophe;
    case SDLK_BACKQUOTE: return HostKey::Grave;
    case SDLK_COMMA: return HostKey::Comma;
    case SDLK_PERIOD: return HostKey::Period;
    case SDLK_SLASH: return HostKey::Slash;
    case SDLK_SPACE: return HostKey::Space;
    default: return HostKey::None;
  }
}

// Scancodes run 1 to 9 with 0 after them, so 0 needs its own test; -1 means no keypad digit.
int KeypadDigit(SDL_Scancode scan) {
  if (scan == SDL_SCANCODE_KP_0) return 0;
  if (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_9) return 1 + (scan - SDL_SCANCODE_KP_1);
  return -1;
}

// AltGr (a Latin layout's third level) types characters; it is no Alt.
bool AltGr(std::uint16_t mods) {
  return (mods & KMOD_MODE) != 0 || ((mods & KMOD_RALT) != 0 && (mods & KMOD_LCTRL) != 0);
}

}  // namespace

HostKey HostKeyFor(SDL_Keycode sym, SDL_Scancode scan) {
  // Typewriter keys are passed over here so that their cap can decide first. Otherwise the French
  // M, which sits in the US semicolon's place, would come out as Semicolon.
  for (const auto& [code, key] : PlacedKeys) {
    if (code == scan && !common::IsTypewriterKey(key)) return key;
  }
  if (HostKey key = ByCap(sym); key != HostKey::None) return key;
  // The cap shows no US character, so the place decides: on a Russian layout the key in the S
  // place gives 22 - 4 = 18, the letter S.
  if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) return LetterKey(scan - SDL_SCANCODE_A);
  if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_9) return DigitKey(1 + (scan - SDL_SCANCODE_1));
  if (scan == SDL_SCANCODE_0) return HostKey::Digit0;
  for (const auto& [code, key] : PlacedKeys) {
    if (code == scan) return key;
  }
  for (const auto& [code, key] : PlacedPunctuation) {
    if (code == scan) return key;
  }
  return HostKey::None;
}

Mods ModsFor(std::uint16_t sdlMods) {
  Mods mods = ModNone;
  if (sdlMods & KMOD_SHIFT) mods |= ModShift;
  // Left Ctrl with right Alt counts as AltGr, so neither is reported and the key's text gets
  // through; right Ctrl or left Alt held as well still counts.
  if (AltGr(sdlMods)) {
    // AltGr's own Ctrl (as some systems report it) is no Ctrl either.
    if (sdlMods & KMOD_RCTRL) mods |= ModCtrl;
    if (sdlMods & KMOD_LALT) mods |= ModAlt;
  } else {
    if (sdlMods & KMOD_CTRL) mods |= ModCtrl;
    if (sdlMods & KMOD_ALT) mods |= ModAlt;
  }
  if (sdlMods & KMOD_CAPS) mods |= ModCapsLock;
  if (sdlMods & KMOD_NUM) mods |= ModNumLock;
  return mods;
}

Shortcut KeyInput::KeyDown(const SDL_KeyboardEvent& event) {
  dropText_ = false;
  SDL_Keycode sym = event.keysym.sym;
  SDL_Scancode scan = event.keysym.scancode;
  Mods mods = ModsFor(event.keysym.mod);
  bool repeat = event.repeat != 0;
  HostKey key = HostKeyFor(sym, scan);
  bool alt = (mods & ModAlt) != 0, ctrl = (mods & ModCtrl) != 0;

  if (Shortcut shortcut = common::ShellKeyFor(key, mods); shortcut != Shortcut::None) {
    // Alt+Enter's text, if any comes, is the host's too.
    dropText_ = shortcut == Shortcut::ToggleFullscreen;
    // A repeat does nothing but is still kept from the program.
    return repeat ? Shortcut::None : shortcut;
  }
  // Must come before the general path, which would send the digit as a key and void the number
  // typed so far.
  if (int digit = KeypadDigit(scan); digit >= 0 && alt && !ctrl) {
    altCode_.Digit(digit, repeat);
    dropText_ = true;
    return Shortcut::None;
  }
  // Pause has no host key, so this has to stand before the test for None.
  if (ctrl && scan == SDL_SCANCODE_PAUSE) {
    // Ctrl+Break: the BIOS puts an empty code in the buffer (what ends a
    // program reading the console).
    if (!repeat) sink_.Code(0, 0);
    dropText_ = true;
    return Shortcut::None;
  }
  // Returns with the Alt number intact, so pressing Alt itself does not void it, and with
  // dropText_ clear, so an extra key's text is still typed.
  if (key == HostKey::None) return Shortcut::None;  // a modifier or a key the PC lacks
  altCode_.Reset();
  // Repeats take this path too; each one's text event types the character again.
  if (common::IsTypewriterKey(key) && !alt && !ctrl) return Shortcut::None;  // its text follows
  sink_.Key(key, mods);
  dropText_ = true;
  return Shortcut::None;
}

void KeyInput::KeyUp(const SDL_KeyboardEvent& event) {
  dropText_ = false;
  SDL_Scancode scan = event.keysym.scancode;
  if (scan == SDL_SCANCODE_LALT || scan == SDL_SCANCODE_RALT) {
    if (std::optional<Byte> code = altCode_.Released()) sink_.Code(*code, 0);
  }
}

void KeyInput::Text(std::string_view utf8) {
  // Drops one whole text event, then clears the flag so that later typing is not lost.
  if (dropText_) {
    dropText_ = false;
    return;
  }
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::optional<char32_t> cp = DecodeUtf8(utf8, pos);
    // DecodeUtf8 has to move pos on even when it yields nothing, or this loop would never end.
    if (!cp) continue;
    // "é" (U+00E9) goes out as 0x82; a character CP437 lacks is skipped, and so is a zero.
    if (std::optional<Byte> ch = UnicodeToCp437(*cp); ch && *ch != 0) sink_.Char(*ch);
  }
}

void KeyInput::FocusLost() {
  dropText_ = false;
  altCode_.Reset();
}

}  // namespace pc::sdl
