// The duel game as a program of the suite.
#pragma once
#include "platform/program.h"

extern const pc::ProgramInfo DroxProgram;
