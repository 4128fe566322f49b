/*
 * Starts the editor through the launcher, whose result is the exit status.
 */
#include "editor/gyfedit.h"
#include "host/launch.h"

int main(int argc, char** argv) { return pc::LaunchProgram(GyfEditProgram, argc, argv); }
