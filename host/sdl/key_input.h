// The window's keyboard as the PC's: SDL key and text events turned into
// what the PC keyboard would put into the BIOS buffer.
//
// Keys that type a character with no Ctrl or Alt held come through SDL's text
// events, so that any keyboard layout types what its keys show (mapped to
// CP437). Everything else (function keys, the cursor block, the keypad, Enter,
// Esc, Tab, Backspace and all Ctrl and Alt combinations) goes by the key
// through the platform's key table, with the text SDL may send after it
// dropped. Alt held while keypad digits are typed enters the CP437 code of
// their number when Alt is released, as on a PC. The host's own keys
// (host/common/host_shell.h) never reach the program.
#pragma once
#include <SDL.h>

#include <string_view>

#include "host/common/host_shell.h"
#include "host/common/typed_keys.h"
#include "platform/host_keys.h"
#include "platform/types.h"

namespace pc {
struct BiosKey;
}

namespace pc::sdl {

// The host's own keys (common::ShellKeyFor), which the window has all of.
using Shortcut = common::ShellKey;

// The key SDL reports, by what its cap shows where that is a key of the US
// typewriter block (so Ctrl+S is the key marked S on any Latin layout), else
// by its place on the keyboard. None for keys the PC lacks.
HostKey HostKeyFor(SDL_Keycode sym, SDL_Scancode scan);
Mods ModsFor(std::uint16_t sdlMods);

class KeyInput {
 public:
  explicit KeyInput(KeySink& sink) : sink_(sink) {}

  Shortcut KeyDown(const SDL_KeyboardEvent& event);
  void KeyUp(const SDL_KeyboardEvent& event);
  void Text(std::string_view utf8);
  // Any other event: the text that belongs to a key comes right after it.
  void Other() { dropText_ = false; }
  // The window lost the keyboard: a half-typed Alt code is void.
  void FocusLost();

 private:
  KeySink& sink_;
  bool dropText_ = false;
  common::AltCode altCode_;
};

}  // namespace pc::sdl
