// The terminal host: the emulated PC in a real terminal (or over SSH).
//
// It reads keys and the mouse from the controlling terminal (not from the
// standard input, which stays the program's: where that is the same
// terminal, the program's reads of it take lines typed on the PC's keyboard,
// as from DOS's console), draws the text page with
// CP437 glyphs and the VGA colours and the graphics screen as a sixel image
// or half blocks, and leaves the terminal exactly as it found it on every way
// out: normal end, run-time error, a terminating signal, a crash, suspension.
//
// Its settings (PCHOST_COLORS, PCHOST_GRAPHICS, PCHOST_AUDIO) are read once
// at start, through terminal_settings.h.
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
