// dosrun's command line as a value: what to run and how, or what to do
// instead (help, the program list, an error).
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/headless/script_stream.h"
#include "platform/program.h"
#include "tools/dosrun/film_options.h"

namespace dosrun {

struct Arguments {
  enum class Action : std::uint8_t {
    Run,
    Help,       // -h, --help
    Version,    // --version
    List,       // -l, --list
    NoProgram,  // no program named: the usage text, as an error
    Error,      // a bad option or an unreadable script: `error` says which
  };
  Action action = Action::Run;
  std::string error;

  std::string programName;
  pc::MachineConfig config;          // the program's arguments among it
  pc::headless::Options options;
  bool timeLimitGiven = false;       // --time-limit (a replay otherwise plays the whole record)
  // --script files and -e commands, in order, read as the run goes.
  std::shared_ptr<pc::headless::ScriptStream> script = std::make_shared<pc::headless::ScriptStream>();
  std::vector<std::pair<std::string, std::string>> endSnapshots;  // file, kind (".txt", ".bin", ...)
  std::string dir;                   // -C
  std::string stdinFile;             // --stdin
  std::string replayFile;            // --replay: the record to play back
  bool quiet = false;
  FilmRequest film;                  // --video and its options
};

// Options may stand before or after the program's name; everything after
// "--" goes to the program. Script files are opened here ("-" is standard
// input; a pipe is read here whole, into a temporary file). Stops at the first option that decides the action (help, list, an
// error).
Arguments ParseArguments(int argc, const char* const* argv);

// Seconds of virtual time: a number from 0 up to what the clock holds.
bool ParseSeconds(const std::string& text, pc::Nanos& out);

}  // namespace dosrun
