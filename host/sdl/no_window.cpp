// The window host of a build made without SDL2's development files: there
// is no window to open, and the launcher says why.
#include "host/sdl/sdl_host.h"

namespace pc::sdl {

std::unique_ptr<pc::Host> Open(std::string& whyNot) {
  whyNot = "this build has no window: SDL2's development files were not installed when it was built "
           "(scripts/setup window installs them; build again after)";
  return nullptr;
}

}  // namespace pc::sdl
