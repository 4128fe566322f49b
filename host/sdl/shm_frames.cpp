#include "host/sdl/shm_frames.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <string_view>

namespace pc::sdl {
namespace {

// An X error while the segment is attached: the server cannot share it.
bool attachFailed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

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

struct ShmFrames::Shared {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  SDL_Surface* surface = nullptr;
  int pending = 0;  // puts the server has not said it finished
  bool attached = false;
};

std::unique_ptr<ShmFrames> ShmFrames::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  // Shared memory is for a server on this machine.
  const std::string_view name = DisplayString(info.info.x11.display);
  if (name.empty() || (name[0] != ':' && name.substr(0, 5) != "unix:")) return nullptr;
  auto x = std::make_unique<Connection>();
  x->display = XOpenDisplay(std::string(name).c_str());
  if (x->display == nullptr || !XShmQueryExtension(x->display)) return nullptr;
  x->window = info.info.x11.window;
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(x->display, x->window, &attrs)) return nullptr;
  if (attrs.depth != 24 || attrs.visual->red_mask != 0xFF0000 || attrs.visual->green_mask != 0x00FF00 ||
      attrs.visual->blue_mask != 0x0000FF) {
    return nullptr;
  }
  x->visual = attrs.visual;
  x->depth = attrs.depth;
  x->gc = XCreateGC(x->display, x->window, 0, nullptr);
  x->completion = XShmGetEventBase(x->display) + ShmCompletion;
  std::unique_ptr<ShmFrames> frames(new ShmFrames);
  frames->x_ = std::move(x);
  return frames;
}

ShmFrames::~ShmFrames() { Free(); }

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
  width_ = height_ = 0;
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

SDL_Surface* ShmFrames::Frame(int width, int height, bool& whole) {
  if (width != width_ || height != height_ || !frames_[0]) {
    Free();
    for (std::unique_ptr<Shared>& f : frames_) {
      f = std::make_unique<Shared>();
      f->image = XShmCreateImage(x_->display, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, nullptr, &f->info,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
      if (f->image == nullptr || f->image->bits_per_pixel != 32) return nullptr;
      f->info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(f->image->bytes_per_line) * static_cast<std::size_t>(height),
                             IPC_CREAT | 0600);
      if (f->info.shmid < 0) return nullptr;
      f->info.shmaddr = f->image->data = static_cast<char*>(shmat(f->info.shmid, nullptr, 0));
      f->info.readOnly = False;
      if (f->info.shmaddr == reinterpret_cast<char*>(-1)) {
        f->info.shmaddr = f->image->data = nullptr;
        shmctl(f->info.shmid, IPC_RMID, nullptr);
        return nullptr;
      }
      attachFailed = false;
      XErrorHandler before = XSetErrorHandler(NoteAttachError);
      XShmAttach(x_->display, &f->info);
      XSync(x_->display, False);
      XSetErrorHandler(before);
      // Gone with the last user: nothing is left behind if the host is killed.
      shmctl(f->info.shmid, IPC_RMID, nullptr);
      if (attachFailed) return nullptr;
      f->attached = true;
      f->surface = SDL_CreateRGBSurfaceWithFormatFrom(f->image->data, width, height, 32, f->image->bytes_per_line,
                                                     SDL_PIXELFORMAT_RGB888);
      if (f->surface == nullptr) return nullptr;
    }
    width_ = width;
    height_ = height;
    whole = true;
  }
  if (whole) current_ ^= 1;
  Shared& f = *frames_[static_cast<std::size_t>(current_)];
  Wait(f);
  return f.surface;
}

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
