#include "host/launch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "host/common/console_input.h"
#include "host/common/machine_session.h"
#include "host/headless/headless_host.h"
#include "host/host_settings.h"
#include "host/session/session_environment.h"
#include "host/sdl/sdl_host.h"
#include "host/terminal/terminal_host.h"

namespace pc {
namespace {

// Looks only at the environment and opens no connection; a variable set to the empty string counts
// as unset.
bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::unique_ptr<Host> OpenTerminal(std::string& whyNot) { return terminal::Open(whyNot); }

std::unique_ptr<Host> OpenWindow(std::string& whyNot) {
  if (!HaveDisplay()) {
    whyNot = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    return nullptr;
  }
  return sdl::Open(whyNot);
}

// PCHOST names the host; without it the program's preference decides, and
// the other real host is the fallback.
std::unique_ptr<Host> ChooseHost(const ProgramInfo& program, std::string& error) {
  const char* forced = std::getenv("PCHOST");
  // An empty PCHOST is treated like an unset one: both leave the choice to the program's
  // preference.
  std::string choice = forced != nullptr ? forced : "";
  std::string why;
  if (choice == "headless") return std::make_unique<headless::HeadlessHost>();
  // A host named outright has no fallback: if it fails to open, its reason becomes the error.
  if (choice == "terminal") {
    if (auto host = OpenTerminal(why)) return host;
    error = "PCHOST=terminal: " + why;
    return nullptr;
  }
  if (choice == "window") {
    if (auto host = OpenWindow(why)) return host;
    error = "PCHOST=window: " + why;
    return nullptr;
  }
  if (!choice.empty()) {
    error = "PCHOST must be headless, terminal or window, not '" + choice + "'";
    return nullptr;
  }
  std::string whyTerminal, whyWindow;
  if (program.preference == Preference::Window && HaveDisplay()) {
    // A failure here is not final: the terminal is tried next, then the window once more, so
    // whyWindow is filled even when this first attempt was skipped.
    if (auto host = OpenWindow(whyWindow)) return host;
  }
  if (auto host = OpenTerminal(whyTerminal)) return host;
  if (auto host = OpenWindow(whyWindow)) return host;
  error = "no terminal (" + whyTerminal + ") and no window (" + whyWindow + ")";
  return nullptr;
}

}  // namespace

int LaunchProgram(const ProgramInfo& program, int argc, char** argv) {
  // The one argument the host answers itself, before any machine starts;
  // the program sees every other command line as it is.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s %s\n", std::string(program.name).c_str(), PC_SUITE_VERSION);
    return 0;
  }
  if (std::string wrong = CheckHostSettingsFromEnvironment(); !wrong.empty()) {
    std::fprintf(stderr, "%s: %s\n", std::string(program.name).c_str(), wrong.c_str());
    return 125;
  }
  MachineConfig config;
  config.programName = std::string(program.name);
  for (int i = 1; i < argc; ++i) config.args.push_back(DosArgument(argv[i]));

  std::string error;
  // A record or a match (PCHOST_RECORD, PCHOST_PEER) wraps the real-clock
  // hosts; it is open before the host, whose clock becomes the session's.
  const char* forced = std::getenv("PCHOST");
  bool headless = forced != nullptr && std::string(forced) == "headless";
  // The terminal host drives that terminal, the window host's keyboard
  // stands in for it; the headless host has no keys to give.
  config.consoleInput = !headless && common::StandardInputIsConsole();
  std::unique_ptr<common::MachineSession> session;
  if (!headless && !session::OpenFromEnvironment(config, session, error)) {
    std::fprintf(stderr, "%s: %s\n", std::string(program.name).c_str(), error.c_str());
    return 125;
  }
  common::MachineSession* running = session.get();
  if (session) common::SetActiveSession(std::move(session));
  std::unique_ptr<Host> host = ChooseHost(program, error);
  if (!host) {
    common::TakeActiveSession();
    std::fprintf(stderr, "%s: %s\n", std::string(program.name).c_str(), error.c_str());
    return 125;
  }
  RunResult result = RunProgram(*host, program, config);
  if (running != nullptr) running->Finish(host->Now(), result.why);
  host.reset();  // the terminal or window is given back before the report
  if (running != nullptr) {
    for (const std::string& line : running->Report()) {
      std::fprintf(stderr, "%s: %s\n", std::string(program.name).c_str(), line.c_str());
    }
    common::TakeActiveSession();
  }
  if (!result.report.empty()) {
    std::fputs(result.report.c_str(), stdout);
    std::fputs("\n", stdout);
  }
  std::fflush(stdout);
  return result.exitCode;
}

}  // namespace pc
