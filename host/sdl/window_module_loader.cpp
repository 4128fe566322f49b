// Opening the window host's module (window_module.h) the first time the
// window or the speaker is asked for.
//
// The module is looked for beside the running executable only
// (host/common/module_opener.h).
#include <mutex>

#include "host/common/module_opener.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/window_module.h"

namespace pc::sdl {
namespace {

std::mutex loading;
const WindowModule* table = nullptr;

// The module's table, the module opened first if it is not yet (it then
// stays). nullptr and a reason when it cannot be opened; the next call tries
// again.
const WindowModule* Module(std::string& whyNot) {
  std::lock_guard lock(loading);
  if (table != nullptr) return table;
  void* symbol =
      common::OpenModuleEntry(WindowModulePath(), {"the window and sound module", false}, WindowModuleEntryName, whyNot);
  if (symbol == nullptr) return nullptr;
  table = reinterpret_cast<WindowModuleEntry>(symbol)();
  return table;
}

}  // namespace

std::string WindowModulePath() {
  // PC_WINDOW_MODULE: the module's path relative to the executable's
  // folder, from the build (host/sdl/CMakeLists.txt).
  return common::ModulePathBesideProgram(PC_WINDOW_MODULE);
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
