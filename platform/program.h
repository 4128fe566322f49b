// A program of the suite as the runner and the hosts start it.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/run.h"

namespace pc {

// How a program prefers to be shown when no host is forced.
enum class Preference : std::uint8_t { Terminal, Window };

struct ProgramInfo {
  std::string_view name;       // "gyfedit"
  std::string_view summary;    // one line for --help and lists
  void (*main)();              // the program body; program-wide state reset inside
  Preference preference = Preference::Terminal;
};

// Runs one program on `host` from power-on to its end. Never throws for the
// program's own ends. The report (if any) is NOT printed: the caller prints it
// after the host has given the screen back.
RunResult RunProgram(Host& host, const ProgramInfo& program, const MachineConfig& config);

// The same for any body of code: tests run pieces of programs this way.
RunResult RunBody(Host& host, const std::function<void()>& body, const MachineConfig& config = {});

// How a run ended, for messages: "normal end", "runtime error", "waiting for input", ...
std::string_view DescribeEnd(StopRun::Why why);

}  // namespace pc
