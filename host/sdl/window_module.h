// The boundary between a program and the window host's module.
//
// SDL2 and the window system's libraries (X11, Wayland, and the fifty or so
// libraries SDL brings: audio servers, input, GL) live in a shared module of
// their own, window-host.so, built from this folder's window host and
// host/audio's SpeakerAudio. A program opens it when the window host is
// chosen, or when the terminal host sounds its first tone
// (window_module_loader.cpp): a program on the terminal or headless host
// that never sounds maps none of them.
//
// The module is not self-contained: what it shares with the program (the
// emulated machine, the host shell, the clock, the pictures and films) it
// takes from the program itself, which exports those symbols for it
// (host/CMakeLists.txt), so both work on the one machine.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "host/audio/speaker_output.h"
#include "platform/host.h"

namespace pc::sdl {

struct WindowModule {
  // Opens the window host (PCHOST_SPEED applies); nullptr and a reason in
  // `whyNot` when SDL finds no display.
  std::unique_ptr<Host> (*openWindow)(std::string& whyNot);
  // Opens the speaker on the default audio device for the tone that asks
  // for it, looking for the device on a thread of its own
  // (audio::SpeakerAudio::OpenInBackgroundForTone).
  std::unique_ptr<audio::SpeakerOutput> (*openSpeaker)(std::chrono::steady_clock::time_point origin);
};

// The module's one entry, looked up by this name: it returns the module's
// table. The number in the name changes whenever the declarations of this
// header or of the headers the module shares with the program do, so that a
// module of another build is refused instead of misread.
inline constexpr char WindowModuleEntryName[] = "pc_window_module_1";
using WindowModuleEntry = const WindowModule* (*)();

}  // namespace pc::sdl
