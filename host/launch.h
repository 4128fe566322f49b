// Starting a program of the suite on a real host: the host is chosen from the
// environment variable PCHOST (headless, terminal or window) or, without it,
// from the program's preference and what this machine has (a display for the
// window host, a terminal for the terminal host). In the browser build the
// web host is the one host (host/web/web_launch.cpp).
#pragma once
#include <string>
#include <string_view>

#include "platform/program.h"

namespace pc {

// Runs `program` with the command line of the process and returns its exit
// code. Prints the runtime's error report, if any, on standard output after
// the host has given the screen back.
int LaunchProgram(const ProgramInfo& program, int argc, char** argv);

// A host command-line argument (UTF-8) as the program's command line holds it (CP437).
std::string DosArgument(std::string_view hostArgument);

}  // namespace pc
