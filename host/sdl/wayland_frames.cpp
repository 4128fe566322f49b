#include "host/sdl/wayland_frames.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace pc::sdl {
namespace {

// How long a frame waits for the compositor to let a buffer go before the
// host tries again later (a compositor that does not draw the window now).
constexpr auto BusyWait = std::chrono::milliseconds(20);
// Frames whose changed parts are kept for the buffers that missed them.
constexpr std::size_t HistoryLength = 4;

}  // namespace

struct WaylandFrames::Buffer {
  int fd = -1;
  void* data = nullptr;
  std::size_t bytes = 0;
  wl_buffer* buffer = nullptr;
  SDL_Surface* surface = nullptr;
  bool busy = false;        // the compositor may read it
  std::uint64_t holds = 0;  // the frame it shows (0: none, it is new)
  ~Buffer() {
    if (surface != nullptr) SDL_FreeSurface(surface);
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (data != nullptr) munmap(data, bytes);
    if (fd >= 0) close(fd);
  }
};

std::unique_ptr<WaylandFrames> WaylandFrames::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
  std::unique_ptr<WaylandFrames> frames(new WaylandFrames);
  frames->display_ = info.info.wl.display;
  frames->window_ = info.info.wl.surface;
  frames->queue_ = wl_display_create_queue(frames->display_);
  if (frames->queue_ == nullptr) return nullptr;
  // The registry on the host's own queue: the compositor's shared memory
  // and surfaces.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(frames->display_));
  if (wrapper == nullptr) return nullptr;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), frames->queue_);
  wl_registry* registry = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  static const wl_registry_listener listener = {
      [](void* self, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* f = static_cast<WaylandFrames*>(self);
        if (f->shm_ == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
          f->shm_ = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        } else if (f->compositor_ == nullptr && std::strcmp(interface, wl_compositor_interface.name) == 0) {
          f->compositor_ = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 1));
        } else if (f->subcompositor_ == nullptr && std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
          f->subcompositor_ = static_cast<wl_subcompositor*>(wl_registry_bind(r, name, &wl_subcompositor_interface, 1));
        }
      },
      [](void*, wl_registry*, std::uint32_t) {},
  };
  wl_registry_add_listener(registry, &listener, frames.get());
  wl_display_roundtrip_queue(frames->display_, frames->queue_);
  wl_registry_destroy(registry);
  // Every compositor's wl_shm has XRGB8888.
  if (frames->shm_ == nullptr || frames->compositor_ == nullptr || frames->subcompositor_ == nullptr) return nullptr;
  frames->surface_ = wl_compositor_create_surface(frames->compositor_);
  frames->subsurface_ = wl_subcompositor_get_subsurface(frames->subcompositor_, frames->surface_, frames->window_);
  if (frames->surface_ == nullptr || frames->subsurface_ == nullptr) return nullptr;
  wl_subsurface_set_position(frames->subsurface_, 0, 0);
  wl_subsurface_set_desync(frames->subsurface_);  // its frames show as they are committed
  wl_region* none = wl_compositor_create_region(frames->compositor_);
  wl_surface_set_input_region(frames->surface_, none);
  wl_region_destroy(none);
  return frames;
}

WaylandFrames::~WaylandFrames() {
  Free();
  if (subsurface_ != nullptr) wl_subsurface_destroy(subsurface_);
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  if (subcompositor_ != nullptr) wl_subcompositor_destroy(subcompositor_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (display_ != nullptr) wl_display_flush(display_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

void WaylandFrames::Free() {
  for (std::unique_ptr<Buffer>& b : buffers_) b.reset();
  backing_.reset();
  current_ = nullptr;
  history_.clear();
}

void WaylandFrames::Dispatch() {
  wl_display_dispatch_queue_pending(display_, queue_);
  if (wl_display_prepare_read_queue(display_, queue_) != 0) return;
  pollfd p{wl_display_get_fd(display_), POLLIN, 0};
  if (::poll(&p, 1, 0) > 0) {
    wl_display_read_events(display_);
  } else {
    wl_display_cancel_read(display_);
  }
  wl_display_dispatch_queue_pending(display_, queue_);
}

// A buffer the compositor has let go, the one drawn last first (it needs
// nothing copied in); a new one while there are fewer than three.
WaylandFrames::Buffer* WaylandFrames::FreeBuffer() {
  if (current_ != nullptr && !current_->busy) return current_;
  for (std::unique_ptr<Buffer>& b : buffers_) {
    if (b && !b->busy) return b.get();
  }
  for (std::unique_ptr<Buffer>& slot : buffers_) {
    if (slot) continue;
    slot = MakeBuffer();
    return slot.get();
  }
  return nullptr;
}

// A buffer of the frames' size, all black (a fresh memory file is zeros).
std::unique_ptr<WaylandFrames::Buffer> WaylandFrames::MakeBuffer() {
  auto b = std::make_unique<Buffer>();
  const int stride = width_ * 4;
  b->bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_);
  b->fd = memfd_create("pc-window", MFD_CLOEXEC);
  if (b->fd < 0 || ftruncate(b->fd, static_cast<off_t>(b->bytes)) != 0) return nullptr;
  b->data = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, b->fd, 0);
  if (b->data == MAP_FAILED) {
    b->data = nullptr;
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, b->fd, static_cast<std::int32_t>(b->bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  static const wl_buffer_listener released = {
      [](void* buffer, wl_buffer*) { static_cast<Buffer*>(buffer)->busy = false; },
  };
  wl_buffer_add_listener(b->buffer, &released, b.get());
  b->surface = SDL_CreateRGBSurfaceWithFormatFrom(b->data, width_, height_, 32, stride, SDL_PIXELFORMAT_RGB888);
  if (b->surface == nullptr) return nullptr;
  return b;
}

SDL_Surface* WaylandFrames::Frame(int width, int height, bool& whole) {
  fresh_ = busy_ = false;
  if (width != width_ || height != height_) {
    Free();
    width_ = width;
    height_ = height;
    // SDL's surface under the picture: black, of the window's size, sent
    // once (its pages never written: the compositor reads zeros).
    backing_ = MakeBuffer();
    if (!backing_) return nullptr;
    wl_surface_attach(window_, backing_->buffer, 0, 0);
    wl_surface_damage(window_, 0, 0, width_, height_);
    wl_surface_commit(window_);
  }
  Dispatch();
  Buffer* b = FreeBuffer();
  for (auto until = std::chrono::steady_clock::now() + BusyWait; b == nullptr;) {
    // All three are the compositor's: it says when it lets one go.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      busy_ = true;
      return nullptr;
    }
    wl_display_flush(display_);
    if (wl_display_prepare_read_queue(display_, queue_) == 0) {
      pollfd p{wl_display_get_fd(display_), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
        wl_display_read_events(display_);
      } else {
        wl_display_cancel_read(display_);
      }
    }
    wl_display_dispatch_queue_pending(display_, queue_);
    b = FreeBuffer();
  }
  if (b->holds == 0) {
    whole = true;
    fresh_ = true;
  } else if (!whole && b->holds != frames_ && current_ != nullptr) {
    // Brought up to the frame shown: the parts the frames it missed changed.
    const std::uint64_t missed = frames_ - b->holds;
    std::vector<SDL_Rect> parts;
    if (missed <= history_.size()) {
      for (std::size_t i = history_.size() - missed; i < history_.size(); ++i) {
        parts.insert(parts.end(), history_[i].begin(), history_[i].end());
      }
    } else {
      parts.assign(1, SDL_Rect{0, 0, width_, height_});
    }
    const int stride = width_ * 4;
    for (const SDL_Rect& r : parts) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(r.x) * 4;
        std::memcpy(static_cast<char*>(b->data) + at, static_cast<const char*>(current_->data) + at,
                    static_cast<std::size_t>(r.w) * 4);
      }
    }
  }
  current_ = b;
  return b->surface;
}

void WaylandFrames::Send(const std::vector<SDL_Rect>& rects) {
  if (current_ == nullptr) return;
  const SDL_Rect all{0, 0, width_, height_};
  std::vector<SDL_Rect> parts;
  if (current_->holds == 0) {
    parts.assign(1, all);  // a new buffer is handed over whole
  } else {
    for (const SDL_Rect& part : rects) {
      SDL_Rect r;
      if (SDL_IntersectRect(&part, &all, &r)) parts.push_back(r);
    }
  }
  wl_surface_attach(surface_, current_->buffer, 0, 0);
  for (const SDL_Rect& r : parts) wl_surface_damage(surface_, r.x, r.y, r.w, r.h);
  wl_surface_commit(surface_);
  wl_display_flush(display_);
  current_->busy = true;
  current_->holds = ++frames_;
  history_.push_back(std::move(parts));
  if (history_.size() > HistoryLength) history_.erase(history_.begin());
}

}  // namespace pc::sdl
