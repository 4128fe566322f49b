// Whether a window manager looks after the window: without one (a bare X
// server), SDL's fullscreen asks for a state nobody grants, and the host
// covers the screen with a borderless window of its own instead.
#pragma once
#include <SDL.h>

namespace pc::sdl {

// True when the window's system has a window manager: on X11 one that
// announces itself on the root window (_NET_SUPPORTING_WM_CHECK); on other
// systems always.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace pc::sdl
