/*
 * Runs a program body between power-on and power-off of the shared machine, and turns the StopRun
 * that ends it into a RunResult. A body that simply returns leaves the default result, Halt with
 * code 0.
 */
#include "platform/program.h"

#include "platform/machine.h"

namespace pc {

RunResult RunProgram(Host& host, const ProgramInfo& program, const MachineConfig& config) {
  MachineConfig withName = config;
  if (withName.programName.empty()) withName.programName = std::string(program.name);
  return RunBody(host, program.main, withName);
}

RunResult RunBody(Host& host, const std::function<void()>& body, const MachineConfig& config) {
  Machine& machine = TheMachine();
  RunResult result;
  try {
    // Inside the try, so a StopRun thrown while powering on also becomes a result.
    machine.PowerOn(host, config);
    body();
  } catch (const StopRun& stop) {
    result.why = stop.why;
    result.exitCode = stop.exitCode;
    result.report = stop.report;
  }
  // True when the program ended by itself; spent input, time limit, closed host and signal give
  // false.
  machine.PowerOff(result.why == StopRun::Why::Halt || result.why == StopRun::Why::RuntimeError);
  host.ProgramEnded();
  return result;
}

std::string_view DescribeEnd(StopRun::Why why) {
  switch (why) {
    case StopRun::Why::Halt: return "normal end";
    case StopRun::Why::RuntimeError: return "runtime error";
    case StopRun::Why::InputSpent: return "waiting for input";
    case StopRun::Why::TimeLimit: return "time limit reached";
    case StopRun::Why::HostClosed: return "closed by the user";
    case StopRun::Why::Signal: return "ended by a signal";
  }
  return "unknown";
}

}  // namespace pc
