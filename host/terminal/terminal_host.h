// The terminal host: the emulated PC in a real terminal (or over SSH).
//
// It reads keys and the mouse from the controlling terminal (not from the
// standard input, which stays the program's), draws the text page with
// CP437 glyphs and the VGA colours and the graphics screen as a sixel image
// or half blocks, and leaves the terminal exactly as it found it on every way
// out: normal end, run-time error, a terminating signal, a crash, suspension.
//
// Platform settings (environment), for trying things out and for terminals
// that describe themselves wrongly:
//   PCHOST_COLORS   = palette | truecolor | 16
//                     palette: the terminal's 16 colours are loaded with the
//                     VGA values and given back at the end (the default where
//                     24-bit colour is known to work, outside tmux and screen);
//                     truecolor: 24-bit SGR (the default inside tmux and
//                     screen); 16: the terminal's own colours
//   PCHOST_GRAPHICS = sixel | blocks   graphics output; without it, sixel when
//                     the terminal says it has it and its cell size is known
//   PCHOST_AUDIO    = on | off         the speaker on this machine's audio
//                     device; without it, on unless the session is over SSH
#pragma once
#include <memory>
#include <string>

#include "platform/host.h"

namespace pc::terminal {

// Opens the controlling terminal (/dev/tty) and sets it up; nullptr (and a
// reason in whyNot) when there is none.
std::unique_ptr<pc::Host> Open(std::string& whyNot);

// The same on a given terminal device (a pseudo-terminal's slave in tests).
std::unique_ptr<pc::Host> OpenDevice(const std::string& path, std::string& whyNot);

}  // namespace pc::terminal
