// The window's pixels in memory shared with the X server, two frames of
// them. SDL's own window surface sends a frame and then waits until the
// server has copied it (for a whole 1440x1080 frame half a millisecond and
// more, the time of the copy); here a whole frame is drawn into one frame
// while the server still copies the other, and the host waits for the
// server only when it comes back to a frame the server is not done with.
// A frame of changed parts only is drawn into the frame shown last, which
// holds the picture.
#pragma once
#include <SDL.h>

#include <array>
#include <memory>
#include <vector>

namespace pc::sdl {

class ShmFrames {
 public:
  // nullptr where the window is not on a local X server with shared memory
  // and 32-bit XRGB pixels (the host then draws in SDL's window surface).
  static std::unique_ptr<ShmFrames> Open(SDL_Window* window);
  ~ShmFrames();
  ShmFrames(const ShmFrames&) = delete;
  ShmFrames& operator=(const ShmFrames&) = delete;

  // The frame to draw into, `width` x `height` in XRGB8888: with `whole`
  // the other frame (all of it to be drawn), else the one shown last. Sets
  // `whole` when the frames are new (the window's size changed). nullptr
  // when shared memory fails.
  SDL_Surface* Frame(int width, int height, bool& whole);
  // Sends the parts of the frame drawn last; returns without waiting for
  // the server.
  void Send(const std::vector<SDL_Rect>& rects);

 private:
  struct Connection;
  struct Shared;
  ShmFrames() = default;
  void Wait(Shared& frame);
  void Free();

  std::unique_ptr<Connection> x_;
  std::array<std::unique_ptr<Shared>, 2> frames_;
  int current_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace pc::sdl
