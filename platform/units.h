// Power-on resets of the platform's units. Machine::PowerOn calls each, so
// every run starts with the state a freshly started DOS program would see.
#pragma once

namespace pc {

void ResetConsole();   // console library: start-up rules (crt*.cpp)
void ResetRuntime();   // heap, files, I/O check, command line (runtime*.cpp)
void ResetGraphics();  // graphics library state (graph*.cpp)
// Closes what the program left open; see Machine::PowerOff for `programEnded`.
void ShutdownRuntime(bool programEnded);

}  // namespace pc
