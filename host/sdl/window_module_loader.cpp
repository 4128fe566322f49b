// Opening the window host's module (window_module.h) the first time the
// window or the speaker is asked for.
//
// The module is looked for at one place only, fixed relative to the running
// executable (as the build tree and an installed tree both lay it out):
// never in the current folder, nor where an environment variable says.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "host/sdl/sdl_host.h"
#include "host/sdl/window_module.h"

namespace pc::sdl {
namespace {

std::mutex loading;
const WindowModule* table = nullptr;

// The module's table, the module opened first if it is not yet (it then
// stays: SDL keeps threads and state of its own that would not survive
// being unloaded). nullptr and a reason when it cannot be opened; the next
// call tries again.
const WindowModule* Module(std::string& whyNot) {
  std::lock_guard lock(loading);
  if (table != nullptr) return table;
  const std::string path = WindowModulePath();
  if (path.empty()) {
    whyNot = "the window and sound module cannot be found: this program's own place is unknown (/proc/self/exe)";
    return nullptr;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    whyNot = errno == ENOENT ? "the window and sound module is not installed (no " + path + ")"
                             : "the window and sound module cannot be read (" + path + ": " + std::strerror(errno) + ")";
    return nullptr;
  }
  // Every symbol now: one the program lacks is a clear error here, not a
  // crash in the middle of a run.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    whyNot = std::string("the window and sound module cannot be loaded: ") + (why != nullptr ? why : path.c_str());
    return nullptr;
  }
  void* symbol = ::dlsym(module, WindowModuleEntryName);
  if (symbol == nullptr) {
    ::dlclose(module);
    whyNot = "the window and sound module " + path + " is not this program's (it lacks " + WindowModuleEntryName + ")";
    return nullptr;
  }
  table = reinterpret_cast<WindowModuleEntry>(symbol)();
  return table;
}

}  // namespace

std::string WindowModulePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return "";
  // PC_WINDOW_MODULE: the module's path relative to the executable's
  // folder, from the build (host/sdl/CMakeLists.txt).
  return (exe.parent_path() / PC_WINDOW_MODULE).lexically_normal().string();
}

std::unique_ptr<pc::Host> Open(std::string& whyNot) {
  const WindowModule* module = Module(whyNot);
  return module != nullptr ? module->openWindow(whyNot) : nullptr;
}

std::unique_ptr<audio::SpeakerOutput> OpenSpeaker(std::chrono::steady_clock::time_point origin, std::string& whyNot) {
  const WindowModule* module = Module(whyNot);
  return module != nullptr ? module->openSpeaker(origin) : nullptr;
}

}  // namespace pc::sdl
