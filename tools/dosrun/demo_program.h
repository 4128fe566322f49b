// A tiny program for trying the runner and the hosts without the suite: it
// echoes typed keys, shows the mouse, beeps on Space and ends on Esc.
#pragma once
#include "platform/program.h"

namespace dosrun {
extern const pc::ProgramInfo DemoProgram;
}
