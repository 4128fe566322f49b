// How a run of a program starts and ends, for the machine, the runner and
// the hosts alike: the settings the machine powers on with, the exception
// that ends a run, and what the run came to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace pc {

// Settings a run starts from (tests and the runner set them).
struct MachineConfig {
  bool monochrome = false;          // equipment bits 4-5 = 11b and mode 7 at start
  Byte startAttr = 0x07;            // what the screen holds at start: blanks in this attribute
  std::vector<std::string> args;    // ParamStr(1..)
  std::string programName;          // ParamStr(0)
  // The standard input stream is the console: reading it takes lines typed
  // on the keyboard, as from DOS's console device (else it is read as the
  // file or pipe it is).
  bool consoleInput = false;
  LongInt heapBytes = 560 * 1024;   // what a 640 KB DOS machine leaves a small program
};

// Thrown through a program to end its run. Halt, run-time errors and hosts
// (window closed, script spent, signal) all end a run this way.
struct StopRun {
  enum class Why : std::uint8_t {
    Halt,          // the program called Halt (or its main returned)
    RuntimeError,  // the runtime's error report ends it
    InputSpent,    // headless: the program waits for input and the script is spent
    TimeLimit,     // headless: the virtual time limit was reached
    HostClosed,    // the user closed the window or the terminal went away
    Signal,        // a terminating signal
  };
  Why why = Why::Halt;
  int exitCode = 0;
  std::string report;  // the runtime error report line, without the line end
};

// How a run ended.
struct RunResult {
  StopRun::Why why = StopRun::Why::Halt;
  int exitCode = 0;
  std::string report;  // runtime error report, empty otherwise
};

}  // namespace pc
