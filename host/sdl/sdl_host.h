// The window host: the emulated PC in a desktop window (SDL2), with its VGA
// picture, keyboard, mouse and speaker.
#pragma once
#include <memory>
#include <string>

#include "platform/host.h"

namespace pc::sdl {

// Opens the window and audio; nullptr (and a reason in whyNot) when no display.
std::unique_ptr<pc::Host> Open(std::string& whyNot);

}  // namespace pc::sdl
