// gyfedit: the full-screen text picture editor.
#pragma once
#include "platform/program.h"

extern const pc::ProgramInfo GyfEditProgram;
