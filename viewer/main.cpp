/*
 * Starts the picture viewer through the shared launcher and returns its result.
 */
#include "host/launch.h"
#include "viewer/gyfview.h"

int main(int argc, char** argv) { return pc::LaunchProgram(GyfViewProgram, argc, argv); }
