/*
 * Asks the X server, over SDL's own connection, whether a window manager has announced itself on
 * the root window.
 */
#include "host/sdl/window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pc::sdl {

bool WindowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                  &count, &after, &data);
  // A missing property still gives Success, with type None and a count of 0, so the type and the
  // count have to be tested too.
  bool runs = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return runs;
}

}  // namespace pc::sdl
