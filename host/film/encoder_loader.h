// Opening the film encoders' module (encoder_module.h) at the first film.
//
// The module is looked for at one place only, fixed relative to the running
// executable (as the build tree and an installed tree both lay it out): never
// in the current folder, nor where an environment variable says.
#pragma once
#include <string>

#include "host/film/encoder_module.h"

namespace pc::film {

// The module's entry, the module opened first if it is not yet (it then
// stays). Throws FilmError saying what is missing when it cannot be opened;
// the next call tries again.
ModuleEntry EncoderModule();

// Where the module of the running executable is looked for; "" when the
// executable's own place cannot be read.
std::string EncoderModulePath();

}  // namespace pc::film
