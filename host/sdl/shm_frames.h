// The window's pixels in memory shared with the X server, two frames of
// them. SDL's own window surface sends a frame and then waits until the
// server has copied it (for a whole 1440x1080 frame half a millisecond and
// more, the time of the copy); here a whole frame is drawn into one frame
// while the server still copies the other, and the host waits for the
// server only when it comes back to a frame the server is not done with.
// A frame of changed parts only is drawn into the frame shown last, which
// holds the picture. A first frame that is mostly black has the server
// fill the window black and sends only what is not.
//
// The first frame's memory can be made while the window and the program
// start (Prepare, on a thread of its own), at the size the window will most
// likely have: its pages put in place then (the first touch of 6 MB of fresh
// shared memory takes milliseconds) are not on the way to the first frame.
#pragma once
#include <SDL.h>

#include <array>
#include <future>
#include <memory>
#include <vector>

#include "host/sdl/window_frames.h"

namespace pc::sdl {

class ShmFrames final : public WindowFrames {
 public:
  struct Segment;
  using Preparing = std::future<std::unique_ptr<Segment>>;
  // Starts making the memory of a `width` x `height` frame.
  static Preparing Prepare(int width, int height);

  // nullptr where the window is not on a local X server with shared memory
  // and 32-bit XRGB pixels (the host then draws in SDL's window surface).
  // The first frame takes what `preparing` makes where the sizes agree.
  static std::unique_ptr<ShmFrames> Open(SDL_Window* window, Preparing preparing = {});
  ~ShmFrames() override;
  ShmFrames(const ShmFrames&) = delete;
  ShmFrames& operator=(const ShmFrames&) = delete;

  SDL_Surface* Frame(int width, int height, bool& whole) override;
  bool Fresh() const override { return fresh_; }
  void Clear() override;
  // Returns without waiting for the server.
  void Send(const std::vector<SDL_Rect>& rects) override;

 private:
  struct Connection;
  struct Shared;
  ShmFrames() = default;
  void Wait(Shared& frame);
  void Free();
  // Makes frame `index` at the frames' size, with the segment prepared for
  // it if there is one.
  bool Make(int index);

  std::unique_ptr<Connection> x_;
  Preparing preparing_;  // the first frame's memory, being made
  std::array<std::unique_ptr<Shared>, 2> frames_;
  int current_ = 0;
  int width_ = 0, height_ = 0;
  bool fresh_ = false;
};

}  // namespace pc::sdl
