// The window's pixels in memory the host shares with the window system,
// drawn by the host and handed over by parts: ShmFrames on X11 (MIT-SHM),
// WaylandFrames on Wayland (wl_shm). Where there are none, the host draws in
// SDL's window surface.
#pragma once
#include <SDL.h>

#include <vector>

namespace pc::sdl {

class WindowFrames {
 public:
  virtual ~WindowFrames() = default;
  // The frame to draw into, `width` x `height` in XRGB8888, holding the
  // picture handed over last (so that only what changed is drawn), or with
  // `whole` one that will be drawn whole. Sets `whole` when the frame must
  // be drawn whole (it is new: the window's size changed). nullptr when the
  // shared memory failed for good (the host goes over to SDL's window
  // surface), or, when Busy(), for now.
  virtual SDL_Surface* Frame(int width, int height, bool& whole) = 0;
  // After a nullptr from Frame: the window system still reads every frame
  // there is; nothing is lost by drawing later.
  virtual bool Busy() const { return false; }
  // Whether the frame Frame handed out is new: all black.
  virtual bool Fresh() const = 0;
  // The window black before the parts Send hands over next (a new frame
  // sent in parts over a window that was not drawn yet).
  virtual void Clear() = 0;
  // Hands over these parts of the frame drawn last.
  virtual void Send(const std::vector<SDL_Rect>& rects) = 0;
};

}  // namespace pc::sdl
