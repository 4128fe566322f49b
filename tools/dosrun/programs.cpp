#include "tools/dosrun/programs.h"

#include <array>

#include "tools/dosrun/demo_program.h"
#if __has_include("editor/gyfedit.h")
#include "editor/gyfedit.h"
#define DOSRUN_HAVE_GYFEDIT 1
#endif
#if __has_include("viewer/gyfview.h")
#include "viewer/gyfview.h"
#define DOSRUN_HAVE_GYFVIEW 1
#endif
#if __has_include("game/drox.h")
#include "game/drox.h"
#define DOSRUN_HAVE_DROX 1
#endif

namespace dosrun {
namespace {

const pc::ProgramInfo* const kPrograms[] = {
#if DOSRUN_HAVE_GYFEDIT
    &GyfEditProgram,
#endif
#if DOSRUN_HAVE_GYFVIEW
    &GyfViewProgram,
#endif
#if DOSRUN_HAVE_DROX
    &DroxProgram,
#endif
    &DemoProgram,
};

}  // namespace

std::span<const pc::ProgramInfo* const> Programs() { return kPrograms; }

const pc::ProgramInfo* FindProgram(std::string_view name) {
  for (const pc::ProgramInfo* p : kPrograms) {
    if (p->name == name) return p;
  }
  return nullptr;
}

}  // namespace dosrun
