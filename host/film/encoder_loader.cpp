#include "host/film/encoder_loader.h"

#include <mutex>

#include "host/common/module_opener.h"
#include "host/film/film_error.h"

namespace pc::film {
namespace {

std::mutex loading;
ModuleEntry entry = nullptr;

}  // namespace

std::string EncoderModulePath() {
  // PC_FILM_MODULE: the module's path relative to the executable's folder,
  // from the build (host/film/CMakeLists.txt).
  return common::ModulePathBesideProgram(PC_FILM_MODULE);
}

ModuleEntry EncoderModule() {
  std::lock_guard lock(loading);
  if (entry != nullptr) return entry;
  std::string whyNot;
  void* symbol = common::OpenModuleEntry(EncoderModulePath(), {"the film encoders", true}, ModuleEntryName, whyNot);
  if (symbol == nullptr) throw FilmError(whyNot);
  entry = reinterpret_cast<ModuleEntry>(symbol);
  return entry;
}

}  // namespace pc::film
