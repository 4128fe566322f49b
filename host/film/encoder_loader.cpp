#include "host/film/encoder_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "host/film/film_error.h"

namespace pc::film {
namespace {

std::mutex loading;
ModuleEntry entry = nullptr;

}  // namespace

std::string EncoderModulePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return "";
  // PC_FILM_MODULE: the module's path relative to the executable's folder,
  // from the build (host/film/CMakeLists.txt).
  return (exe.parent_path() / PC_FILM_MODULE).lexically_normal().string();
}

ModuleEntry EncoderModule() {
  std::lock_guard lock(loading);
  if (entry != nullptr) return entry;
  const std::string path = EncoderModulePath();
  if (path.empty()) throw FilmError("the film encoders cannot be found: this program's own place is unknown (/proc/self/exe)");
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // What is missing first: a window's note may be too narrow for the path.
    if (errno == ENOENT) throw FilmError("the film encoders are not installed (no " + path + ")");
    throw FilmError("the film encoders cannot be read (" + path + ": " + std::strerror(errno) + ")");
  }
  // Once opened, the module stays: the libraries it brings keep threads and
  // state of their own that would not survive being unloaded.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = ::dlerror();
    throw FilmError(std::string("the film encoders cannot be loaded: ") + (why != nullptr ? why : path.c_str()));
  }
  void* symbol = ::dlsym(module, ModuleEntryName);
  if (symbol == nullptr) {
    ::dlclose(module);
    throw FilmError("the film encoders " + path + " are not this program's (they lack " + ModuleEntryName + ")");
  }
  entry = reinterpret_cast<ModuleEntry>(symbol);
  return entry;
}

}  // namespace pc::film
