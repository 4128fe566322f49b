// The browser's keyboard as the PC's: a KeyboardEvent's `code` (the key's
// place) and `key` (what it types) turned into what the PC keyboard would put
// into the BIOS buffer, the way the window host does it.
//
// A key that types one character with no Ctrl or Alt held gives that
// character, so that any layout types what its keys show (mapped to CP437).
// Everything else (function keys, the cursor block, the keypad, Enter, Esc,
// Tab, Backspace and all Ctrl and Alt combinations) goes by the key through
// the platform's key table: the typewriter keys by the US character on their
// cap where `key` shows one (Ctrl+S is the key marked S on any Latin layout),
// else by their place. Alt held while keypad digits are typed enters the
// CP437 code of their number when Alt is released, as on a PC. AltGr types
// characters; it is no Alt. Ctrl+Break (Ctrl with the Pause key) gives the
// BIOS's empty code, as on a PC.
//
#pragma once
#include <cstdint>
#include <string_view>

#include "host/common/typed_keys.h"
#include "platform/host_keys.h"
#include "platform/types.h"

namespace pc::web {

// The modifier state a KeyboardEvent reports (getModifierState and the
// ctrlKey, altKey, shiftKey flags), as bits.
enum BrowserMod : std::uint8_t {
  BrowserShift = 1,
  BrowserCtrl = 2,
  BrowserAlt = 4,
  BrowserCapsLock = 8,
  BrowserNumLock = 16,
  BrowserAltGraph = 32,
};

// The key at the place `code` names ("KeyA", "Digit1", "F5", "Numpad7", ...),
// or None for a key the PC lacks.
HostKey HostKeyForCode(std::string_view code);
// The PC's modifiers for a browser's; AltGr's Ctrl and Alt are no modifiers.
Mods ModsFor(std::uint8_t browserMods);

class WebKeys {
 public:
  explicit WebKeys(KeySink& target) : target_(target) {}

  void KeyDown(std::string_view code, std::string_view key, std::uint8_t browserMods, bool repeat);
  void KeyUp(std::string_view code);
  // The page lost the keyboard: a half-typed Alt code is void.
  void FocusLost();

  // Text pasted or typed on a screen keyboard (UTF-8), as keys: line ends
  // are Enter, tabs Tab; characters CP437 lacks are left out.
  void Paste(std::string_view utf8);

 private:
  KeySink& target_;
  common::AltCode altCode_;
  bool pastedCr_ = false;  // the last pasted character was CR: an LF after it is the same line end
};

}  // namespace pc::web
