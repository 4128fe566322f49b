// The window's pixels on Wayland: buffers of memory shared with the
// compositor (wl_shm) on a surface of the host's own, a subsurface covering
// SDL's surface of the window, of which only the parts that changed are
// marked damaged. SDL's window surface has no pixels of its own there (SDL
// would draw through OpenGL instead, the whole window every frame), and
// SDL marks its own surface damaged whole at each frame the compositor
// shows of it: that surface is given one black buffer of the window's size,
// once a size, and the picture goes on the subsurface, which takes no input
// (the pointer's events stay SDL's).
//
// The compositor may read a buffer until it says it has let it go: a frame
// is drawn into a buffer it has let go, which is first brought up to the
// picture by copying in what the frames since changed (a few cells), and
// up to three buffers take turns. The host's proxies are on an event queue
// of their own, so that SDL's event pump never sees them.
#pragma once
#include <SDL.h>

#include <array>
#include <memory>
#include <vector>

#include "host/sdl/window_frames.h"

struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;

namespace pc::sdl {

class WaylandFrames final : public WindowFrames {
 public:
  // nullptr where the window is not on Wayland or the compositor offers no
  // shared memory in XRGB8888.
  static std::unique_ptr<WaylandFrames> Open(SDL_Window* window);
  ~WaylandFrames() override;
  WaylandFrames(const WaylandFrames&) = delete;
  WaylandFrames& operator=(const WaylandFrames&) = delete;

  SDL_Surface* Frame(int width, int height, bool& whole) override;
  bool Busy() const override { return busy_; }
  bool Fresh() const override { return fresh_; }
  void Clear() override {}  // a new buffer is black, and handed over whole
  void Send(const std::vector<SDL_Rect>& rects) override;

 private:
  struct Buffer;
  WaylandFrames() = default;
  void Free();
  // Reads what the compositor said of the buffers, without waiting.
  void Dispatch();
  Buffer* FreeBuffer();
  std::unique_ptr<Buffer> MakeBuffer();

  wl_display* display_ = nullptr;
  wl_surface* window_ = nullptr;  // SDL's
  wl_event_queue* queue_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_surface* surface_ = nullptr;  // the picture's
  wl_subsurface* subsurface_ = nullptr;
  std::unique_ptr<Buffer> backing_;  // black, SDL's surface's
  std::array<std::unique_ptr<Buffer>, 3> buffers_;
  Buffer* current_ = nullptr;  // drawn into last
  int width_ = 0, height_ = 0;
  // The parts each frame changed, the latest last, for bringing a buffer
  // that missed them up to date.
  std::vector<std::vector<SDL_Rect>> history_;
  std::uint64_t frames_ = 0;  // frames handed over
  bool fresh_ = false, busy_ = false;
};

}  // namespace pc::sdl
