// Opening one of the programs' own modules (the film encoders, the window
// and its sound) the first time it is needed.
//
// A module is looked for at one place only, fixed relative to the running
// executable (as the build tree and an installed tree both lay it out): never
// in the current folder, nor where an environment variable says.
#pragma once
#include <string>

namespace pc::common {

// How a module is named in what the user reads: "the film encoders" (plural)
// or "the window and sound module".
struct ModuleWords {
  const char* name;
  bool plural;
};

// `relative`'s place beside the running executable's folder; "" when the
// executable's own place cannot be read.
std::string ModulePathBesideProgram(const char* relative);

// The symbol `entry` of the module at `path` (from ModulePathBesideProgram),
// the module opened with every symbol bound now, so that one the program
// lacks is an error here and not in the middle of a run. Once opened a
// module stays: the libraries it brings keep threads and state of their own
// that would not survive being unloaded. nullptr and `whyNot` (what is
// missing first: a window's note may be too narrow for the path) when it
// cannot be opened.
void* OpenModuleEntry(const std::string& path, ModuleWords words, const char* entry, std::string& whyNot);

}  // namespace pc::common
