/*
 * Hands the duel's record and the command line to the suite's launcher.
 */
#include "game/drox.h"
#include "host/launch.h"

int main(int argc, char** argv) { return pc::LaunchProgram(DroxProgram, argc, argv); }
