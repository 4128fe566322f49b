/*
 * Finds a shared module from the running executable's folder, loads it and looks up one entry
 * symbol, turning each failure into a sentence for the user.
 */
#include "host/common/module_opener.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pc::common {

std::string ModulePathBesideProgram(const char* relative) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return "";
  // With the program at /opt/x/bin/prog, "../lib/m.so" gives /opt/x/lib/m.so; the file need not
  // exist.
  return (exe.parent_path() / relative).lexically_normal().string();
}

void* OpenModuleEntry(const std::string& path, ModuleWords words, const char* entry, std::string& whyNot) {
  const std::string name = words.name;
  // ModulePathBesideProgram's empty answer ends up here.
  if (path.empty()) {
    whyNot = name + " cannot be found: this program's own place is unknown (/proc/self/exe)";
    return nullptr;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    whyNot = errno == ENOENT ? name + (words.plural ? " are" : " is") + " not installed (no " + path + ")"
                             : name + " cannot be read (" + path + ": " + std::strerror(errno) + ")";
    return nullptr;
  }
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    // Reading dlerror clears it, so the text is fetched once and kept.
    const char* why = ::dlerror();
    whyNot = name + " cannot be loaded: " + (why != nullptr ? why : path.c_str());
    return nullptr;
  }
  void* symbol = ::dlsym(module, entry);
  if (symbol == nullptr) {
    ::dlclose(module);
    whyNot = name + " " + path + (words.plural ? " are not this program's (they lack " : " is not this program's (it lacks ") +
             entry + ")";
    return nullptr;
  }
  // The module's handle is not kept, so nothing can close it later and the symbol stays valid.
  return symbol;
}

}  // namespace pc::common
