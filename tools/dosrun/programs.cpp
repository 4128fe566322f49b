/*
 * Keeps the table of programs that dosrun can start; Programs gives a view of all of it, and
 * FindProgram searches it in order for an exact name, returning null when none matches.
 */
#include "tools/dosrun/programs.h"

#include <array>

#include "editor/gyfedit.h"
#include "game/drox.h"
#include "tools/dosrun/demo_program.h"
#include "viewer/gyfview.h"

namespace dosrun {
namespace {

const pc::ProgramInfo* const kPrograms[] = {
    &GyfEditProgram,
    &GyfViewProgram,
    &DroxProgram,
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
