#include "host/sdl/shm_frames.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>


namespace pc::sdl {
namespace {

// An X error while the segment is attached: the server cannot share it.
bool attachFailed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

// Shared memory is for a server on this machine.
bool Local(std::string_view name) { return !name.empty() && (name[0] == ':' || name.substr(0, 5) == "unix:"); }

}  // namespace

// A connection of the host's own, so that the server's word that it has
// copied a frame comes to the host and not into SDL's event loop.
struct ShmFrames::Connection {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  int completion = 0;  // the event type of ShmCompletion
  ~Connection() {
    if (gc != nullptr) XFreeGC(display, gc);
    if (display != nullptr) XCloseDisplay(display);
  }
};

// A segment of shared memory made before the window's frames, attached by
// the server, its pages written once (marked for removal once the server
// has it, so that nothing is left behind whatever becomes of the process).
struct ShmFrames::Segment {
  XShmSegmentInfo info{};
  int width = 0, height = 0;
  std::size_t bytes = 0;
  Display* attachedTo = nullptr;
  ~Segment() {
    if (attachedTo != nullptr) XShmDetach(attachedTo, &info);
    if (info.shmaddr != nullptr) shmdt(info.shmaddr);
  }

  static std::unique_ptr<Segment> Make(Display* display, int width, int height) {
    auto s = std::make_unique<Segment>();
    s->width = width;
    s->height = height;
    s->bytes = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
    s->info.shmid = shmget(IPC_PRIVATE, s->bytes, IPC_CREAT | 0600);
    if (s->info.shmid < 0) return nullptr;
    void* addr = shmat(s->info.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(s->info.shmid, IPC_RMID, nullptr);
      return nullptr;
    }
    s->info.shmaddr = static_cast<char*>(addr);
    s->info.readOnly = False;
    attachFailed = false;
    XErrorHandler before = XSetErrorHandler(NoteAttachError);
    XShmAttach(display, &s->info);
    XSync(display, False);
    XSetErrorHandler(before);
    shmctl(s->info.shmid, IPC_RMID, nullptr);
    if (attachFailed) return nullptr;
    s->attachedTo = display;
    if (madvise(s->info.shmaddr, s->bytes, MADV_POPULATE_WRITE) != 0) {
      const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
      for (std::size_t i = 0; i < s->bytes; i += page) static_cast<volatile char*>(s->info.shmaddr)[i] = 0;
    }
    return s;
  }
};

struct ShmFrames::Ready {
  Display* display = nullptr;  // with shared memory
  std::unique_ptr<Segment> segment;
  ~Ready() {
    segment.reset();
    if (display != nullptr) XCloseDisplay(display);
  }
};

struct ShmFrames::Shared {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  SDL_Surface* surface = nullptr;
  int pending = 0;  // puts the server has not said it finished
  bool attached = false;
};

ShmFrames::Preparing ShmFrames::Prepare(int width, int height) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || !Local(name)) return {};
  return std::async(std::launch::async, [name = std::string(name), width, height] {
    auto ready = std::make_unique<Ready>();
    ready->display = XOpenDisplay(name.c_str());
    if (ready->display == nullptr) return ready;
    if (!XShmQueryExtension(ready->display)) {
      XCloseDisplay(std::exchange(ready->display, nullptr));
      return ready;
    }
    ready->segment = Segment::Make(ready->display, width, height);
    return ready;
  });
}

std::unique_ptr<ShmFrames> ShmFrames::Open(SDL_Window* window, Preparing preparing) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  const std::string_view name = DisplayString(info.info.x11.display);
  if (!Local(name)) return nullptr;
  std::unique_ptr<ShmFrames> frames(new ShmFrames);
  frames->display_ = name;
  frames->window_ = info.info.x11.window;
  frames->preparing_ = std::move(preparing);
  return frames;
}

bool ShmFrames::Connect() {
  if (connected_) return x_ != nullptr;
  connected_ = true;
  auto x = std::make_unique<Connection>();
  std::unique_ptr<Ready> ready = preparing_.valid() ? preparing_.get() : nullptr;
  if (ready && ready->display != nullptr && display_ == DisplayString(ready->display)) {
    x->display = std::exchange(ready->display, nullptr);
    prepared_ = std::move(ready->segment);
  } else {
    ready.reset();
    x->display = XOpenDisplay(display_.c_str());
    if (x->display == nullptr || !XShmQueryExtension(x->display)) return false;
  }
  x->window = window_;
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(x->display, x->window, &attrs)) return false;
  if (attrs.depth != 24 || attrs.visual->red_mask != 0xFF0000 || attrs.visual->green_mask != 0x00FF00 ||
      attrs.visual->blue_mask != 0x0000FF) {
    return false;
  }
  x->visual = attrs.visual;
  x->depth = attrs.depth;
  x->gc = XCreateGC(x->display, x->window, 0, nullptr);
  XSetForeground(x->display, x->gc, BlackPixel(x->display, DefaultScreen(x->display)));
  x->completion = XShmGetEventBase(x->display) + ShmCompletion;
  x_ = std::move(x);
  return true;
}

ShmFrames::~ShmFrames() {
  if (x_) Free();
  prepared_.reset();
}

void ShmFrames::Free() {
  for (std::unique_ptr<Shared>& f : frames_) {
    if (!f) continue;
    Wait(*f);
    if (f->surface != nullptr) SDL_FreeSurface(f->surface);
    if (f->attached) XShmDetach(x_->display, &f->info);
    XSync(x_->display, False);
    if (f->info.shmaddr != nullptr) shmdt(f->info.shmaddr);
    if (f->image != nullptr) {
      f->image->data = nullptr;  // the segment's, not the heap's
      XDestroyImage(f->image);
    }
    f.reset();
  }
}

void ShmFrames::Wait(Shared& frame) {
  while (frame.pending > 0) {
    XEvent e;
    XNextEvent(x_->display, &e);
    if (e.type != x_->completion) continue;
    const auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
    for (std::unique_ptr<Shared>& f : frames_) {
      if (f && f->info.shmseg == done.shmseg && f->pending > 0) --f->pending;
    }
  }
}

bool ShmFrames::Make(int index) {
  std::unique_ptr<Shared>& slot = frames_[static_cast<std::size_t>(index)];
  slot = std::make_unique<Shared>();  // what is made of it is given back by Free, even on a failure
  Shared& f = *slot;
  f.image = XShmCreateImage(x_->display, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, nullptr, &f.info,
                            static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  if (f.image == nullptr || f.image->bits_per_pixel != 32) return false;
  const std::size_t bytes = static_cast<std::size_t>(f.image->bytes_per_line) * static_cast<std::size_t>(height_);
  std::unique_ptr<Segment> prepared = std::move(prepared_);
  if (prepared && prepared->width == width_ && prepared->height == height_ && prepared->bytes >= bytes) {
    // Attached already: Free detaches it as any frame.
    f.info = prepared->info;
    f.image->data = std::exchange(prepared->info.shmaddr, nullptr);
    prepared->attachedTo = nullptr;
    f.attached = true;
    f.surface = SDL_CreateRGBSurfaceWithFormatFrom(f.image->data, width_, height_, 32, f.image->bytes_per_line,
                                                   SDL_PIXELFORMAT_RGB888);
    return f.surface != nullptr;
  }
  {
    f.info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (f.info.shmid < 0) return false;
    f.info.shmaddr = f.image->data = static_cast<char*>(shmat(f.info.shmid, nullptr, 0));
    if (f.info.shmaddr == reinterpret_cast<char*>(-1)) {
      f.info.shmaddr = f.image->data = nullptr;
      shmctl(f.info.shmid, IPC_RMID, nullptr);
      return false;
    }
  }
  f.info.readOnly = False;
  attachFailed = false;
  XErrorHandler before = XSetErrorHandler(NoteAttachError);
  XShmAttach(x_->display, &f.info);
  XSync(x_->display, False);
  XSetErrorHandler(before);
  // Gone with the last user: nothing is left behind if the host is killed.
  shmctl(f.info.shmid, IPC_RMID, nullptr);
  if (attachFailed) return false;
  f.attached = true;
  f.surface = SDL_CreateRGBSurfaceWithFormatFrom(f.image->data, width_, height_, 32, f.image->bytes_per_line,
                                                 SDL_PIXELFORMAT_RGB888);
  return f.surface != nullptr;
}

// The second frame is made when it is first wanted (a whole frame after
// the first): the first frame of a start has only one to wait for.
SDL_Surface* ShmFrames::Frame(int width, int height, bool& whole) {
  fresh_ = false;
  if (!Connect()) return nullptr;
  if (width != width_ || height != height_) {
    Free();
    width_ = width;
    height_ = height;
    whole = true;
  }
  if (whole) current_ ^= 1;
  if (!frames_[static_cast<std::size_t>(current_)]) {
    if (!Make(current_)) return nullptr;
    whole = true;
    fresh_ = true;  // new memory is all zeros: black
  }
  Shared& f = *frames_[static_cast<std::size_t>(current_)];
  Wait(f);
  return f.surface;
}

void ShmFrames::Clear() { XFillRectangle(x_->display, x_->window, x_->gc, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_)); }

void ShmFrames::Send(const std::vector<SDL_Rect>& rects) {
  Shared& f = *frames_[static_cast<std::size_t>(current_)];
  const SDL_Rect all{0, 0, width_, height_};
  for (const SDL_Rect& part : rects) {
    // As SDL's update does, only what lies in the window (a notice's box may
    // reach past a narrow one).
    SDL_Rect r;
    if (!SDL_IntersectRect(&part, &all, &r)) continue;
    XShmPutImage(x_->display, x_->window, x_->gc, f.image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                 static_cast<unsigned>(r.h), True);
    ++f.pending;
  }
  XFlush(x_->display);
}

}  // namespace pc::sdl
