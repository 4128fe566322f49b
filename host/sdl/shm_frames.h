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
#include <string>
#include <vector>

#include "host/sdl/window_frames.h"

namespace pc::sdl {

class ShmFrames final : public WindowFrames {
 public:
  struct Ready;
  using Preparing = std::future<std::unique_ptr<Ready>>;
  // Starts making, for the X server DISPLAY names, the host's connection
  // and the memory of a `width` x `height` frame, shared with the server.
  static Preparing Prepare(int width, int height);

  // nullptr where the window is not on a local X server (the host then
  // draws in SDL's window surface). The connection is the one `preparing`
  // makes, and the first frame takes its memory where the sizes agree.
  // Where the server has no shared memory, or the window's pixels are not
  // 32-bit XRGB, the first Frame says so.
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
  struct Segment;
  struct Shared;
  ShmFrames() = default;
  // The connection, made ready at the first frame; false without one.
  bool Connect();
  void Wait(Shared& frame);
  void Free();
  // Makes frame `index` at the frames' size, with the segment prepared for
  // it if there is one.
  bool Make(int index);

  std::unique_ptr<Connection> x_;
  std::string display_;  // SDL's
  unsigned long window_ = 0;
  bool connected_ = false;
  Preparing preparing_;  // the connection and the first frame's memory, being made
  std::unique_ptr<Segment> prepared_;
  std::array<std::unique_ptr<Shared>, 2> frames_;
  int current_ = 0;
  int width_ = 0, height_ = 0;
  bool fresh_ = false;
};

}  // namespace pc::sdl
