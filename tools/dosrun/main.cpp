// dosrun: runs a program of the suite on the headless host, from an input
// script, and writes snapshots of the screen and speaker. The usage text below
// is the reference; docs/dosrun.md repeats it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "host/headless/snapshot.h"
#include "platform/program.h"
#include "tools/dosrun/arguments.h"
#include "tools/dosrun/programs.h"
#include "tools/dosrun/replay.h"
#include "tools/dosrun/stop_signals.h"

namespace {

constexpr int ExitUsage = 125;  // dosrun itself failed; any other code is the program's

const char* const Usage = R"(usage: dosrun [options] PROGRAM [ARGUMENTS...]
       dosrun --replay RECORD [options]
       dosrun --list

Options may stand before or after PROGRAM; arguments after "--" all go to
the program. Runs PROGRAM on the headless host: a virtual clock that moves
only while the program waits, input from a script, and snapshots. The run
ends when the program ends, or when it waits for input and the script has
nothing left. Exits with the program's exit code (125 when dosrun itself
fails).

Every FILE below, and every file a script's snap names, is found from the
folder dosrun was started in; -C DIR sets only the program's current
directory, where the program's own file names are found.

options:
  -s, --script FILE     read the input script from FILE (- for standard input)
  -e, --exec COMMANDS   script commands, ';' between them (after --script's; repeatable)
      --text FILE       at the end, write the screen as UTF-8 text
      --bin FILE        at the end, write the 4000 bytes of the text page
      --png FILE        at the end, write a PNG of the screen
      --speaker FILE    at the end, write the speaker log
      --wav FILE        at the end, write a WAV of the speaker
  -C, --dir DIR         run in DIR (the program's current directory)
      --stdin FILE      the program's standard input stream reads FILE
      --time-limit SEC  end the run after SEC seconds of virtual time (default 86400;
                        a replay plays the whole record)
      --real-time       follow the real clock: waits take as long as they say
      --replay RECORD   play back a record of a run (PCHOST_RECORD): its program,
                        arguments and input at their moments; the script's
                        commands (snap, wait) come on top
      --mono            start on a monochrome adapter (video mode 7)
      --attr HEX        the screen's attribute at start (default 07)
      --video FILE      film the run: .mp4 (H.264, AAC), .webm (VP9, Opus), or an
                        animated .webp or .gif (no sound)
      --video-scale N   the film's picture N times the screen's pixels (default 2
                        for films: 1440x800 text shown at 4:3, 1280x960 graphics;
                        1 for .webp, .gif)
      --video-quality Q low, medium (default) or high: the picture's and the
                        sound's detail, for the film's size (.mp4, .webm)
      --no-sound        a film without its sound track (.mp4, .webm)
      --from SEC        the film starts at this moment of the run (default 0)
      --to SEC          and ends at this one (default the run's end)
      --speed N         a timelapse: the run N times faster (silent above 8)
  -q, --quiet           do not say how the run ended
  -l, --list            list the programs
  -h, --help            this text
      --version         dosrun's version

script (one command a line or ';' between; '#' comments):
  key NAME...       press keys: A 1 F2 Enter Esc Tab Backspace Space Left Right Up
                    Down Home End PgUp PgDn Ins Del KP5, with Ctrl+ Alt+ Shift+
  text "abc"        type characters; \n Enter, \t Tab, \e Esc, \xNN a CP437 byte
  wait MS           let MS milliseconds pass before the next event
  pace MS           time between one input event and the next (default 20)
  mouse COL ROW     move the mouse to a text cell (1-based)
  mousexy X Y       move the mouse to driver coordinates
  down|up|click BUTTON   left, right or middle
  snap FILE         snapshot when the program next waits: .txt .bin .png .log .wav
  end               end the run here
)";

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Closing writes out what is still buffered, so the test after it also catches a disk that fills
  // up at the last moment. A file that could not be opened fails the same test, as the stream
  // stays in its failed state.
  out.close();
  if (!out) throw std::runtime_error(std::strerror(errno));
}

// The end-of-run snapshots, whatever their file names end in.
void WriteEndSnapshot(const std::string& path, const std::string& kind, pc::headless::HeadlessHost& host) {
  // Called after the run, so this is the screen as the program left it. The kind was set by
  // ParseArguments from the option given; the last branch below serves ".wav", the one kind not
  // tested for.
  pc::DisplayView view = pc::TheMachine().Display();
  if (kind == ".txt") {
    WriteAll(path, pc::headless::ScreenText(view));
  } else if (kind == ".bin") {
    std::vector<unsigned char> bytes = pc::headless::ScreenBytes(view);
    WriteAll(path, std::string(bytes.begin(), bytes.end()));
  } else if (kind == ".png") {
    pc::headless::WritePng(path, view);
  } else if (kind == ".log") {
    WriteAll(path, pc::headless::SpeakerLogText(host.SpeakerLog()));
  } else {
    pc::headless::WriteWav(path, host.SpeakerLog(), host.Now());
  }
}

// One rule for every file dosrun itself reads or writes (the script, the
// standard input, the record, the snapshots, the film and a script's snap
// files): a relative name is found from the folder dosrun was started in.
// -C is the program's current directory alone, so with it the names are
// made whole before dosrun enters it (and its messages say them whole).
std::string FromStartFolder(const std::string& name) {
  // An empty name means the option was not given, and "-" is not a file name; made whole, an empty
  // film path would look like a film that was asked for. From /home, "out.png" becomes
  // "/home/out.png", while an absolute name stays as it is.
  if (name.empty() || name == "-") return name;
  return std::filesystem::absolute(name).string();
}

// Runs the program on the headless host and writes the end-of-run
// snapshots; the program's exit code, or ExitUsage when dosrun failed.
int Run(dosrun::Arguments args, const pc::ProgramInfo* program) {
  // Errors that can be found beforehand end dosrun before the program runs or an output is
  // written. Those that show only as the script is read during the run are kept in RunError and
  // reported after it.
  try {
    args.script->Check();
  } catch (const pc::headless::ScriptError& e) {
    std::fprintf(stderr, "dosrun: script %s\n", e.what());
    return ExitUsage;
  }
  if (!args.dir.empty()) {
    // The script's snapshots come as the run goes, after dosrun entered
    // the program's folder: their names are made whole from this one.
    const std::filesystem::path start = std::filesystem::current_path();
    // The folder is captured by value, because the function is called during the run, when this
    // block's variable is gone and the current directory is another. Joining leaves an absolute
    // name unchanged.
    args.script->SetSnapNames([start](const std::string& name) {
      return name.empty() || name == "-" ? name : (start / name).string();
    });
    // Only names used after the chdir below need this. The record and the --stdin file are opened
    // before it, so their relative names already count from the start folder.
    for (auto& snapshot : args.endSnapshots) snapshot.first = FromStartFolder(snapshot.first);
    args.film.path = FromStartFolder(args.film.path);
  }
  std::string error;
  // Without a replay this is a source with no events, so a null pointer can only mean that
  // OpenReplay failed and filled in `error`. OpenReplay also writes the program's name, its
  // arguments, the console input and perhaps the time limit into args, so it has to run before the
  // program is looked up and before the host takes the options.
  std::unique_ptr<pc::headless::EventSource> replay =
      args.replayFile.empty() ? pc::headless::EventsOf({}) : dosrun::OpenReplay(args, error);
  if (!replay) {
    std::fprintf(stderr, "dosrun: %s\n", error.c_str());
    return ExitUsage;
  }
  if (!args.stdinFile.empty()) {
    // The file takes the place of descriptor 0, so whatever reads standard input from here on
    // reads the file. This happens after ParseArguments has opened the scripts, one of which may
    // be standard input itself.
    int fd = open(args.stdinFile.c_str(), O_RDONLY);
    if (fd < 0 || dup2(fd, 0) < 0) {
      std::fprintf(stderr, "dosrun: cannot read %s: %s\n", args.stdinFile.c_str(), std::strerror(errno));
      return ExitUsage;
    }
    close(fd);
  }
  // Comes after the last input file is opened and before the host and the program start, so
  // relative names used from here on are found in DIR.
  if (!args.dir.empty() && chdir(args.dir.c_str()) != 0) {
    std::fprintf(stderr, "dosrun: cannot enter %s: %s\n", args.dir.c_str(), std::strerror(errno));
    return ExitUsage;
  }

  // Null for a replay, where main could not look the program up: its name was known only once the
  // record was read.
  if (program == nullptr) program = dosrun::FindProgram(args.programName);
  if (program == nullptr) {
    std::fprintf(stderr, "dosrun: no program named %s (see dosrun --list)\n", args.programName.c_str());
    return ExitUsage;
  }
  // A film is written up to the moment a stop signal ends the run; one
  // while it is being finished changes nothing, a second ends dosrun.
  std::optional<dosrun::StopSignals> stops;
  if (!args.film.path.empty()) {
    // Lives until Run returns, so it also covers the finishing of the film below.
    stops.emplace();
    args.options.stopSignal = dosrun::StopSignals::Caught();
  }
  pc::headless::HeadlessHost host(pc::headless::RunEvents(args.script, std::move(replay)), args.options);
  std::unique_ptr<dosrun::RunFilm> film;
  if (!args.film.path.empty()) {
    try {
      // The progress line is rewritten with control characters, which would only litter a file or
      // a pipe, so it is shown on a terminal alone. A film that cannot start ends dosrun here,
      // before the program has run.
      film = std::make_unique<dosrun::RunFilm>(args.film, ::isatty(STDERR_FILENO) == 1 ? stderr : nullptr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "dosrun: %s\n", e.what());
      return ExitUsage;
    }
    // The host gets a bare pointer; `film` stays the owner and has to live as long as the run
    // calls it.
    host.SetObserver(film.get());
  }
  pc::RunResult result = pc::RunProgram(host, *program, args.config);
  // The flushes here and after the report keep standard output ahead of the messages on stderr
  // below when both go to the same place.
  std::fflush(stdout);
  if (!result.report.empty()) {
    std::fputs(result.report.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
  }

  // Starts as the program's own code and is replaced by ExitUsage when an output fails, but no
  // failure stops the rest. If the program exits with 3 and the first of two snapshots fails, the
  // second is still written and dosrun exits with 125, while the closing line still reports 3.
  int status = result.exitCode;
  for (const auto& [path, kind] : args.endSnapshots) {
    try {
      WriteEndSnapshot(path, kind, host);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "dosrun: %s: %s\n", path.c_str(), e.what());
      status = ExitUsage;
    }
  }
  if (film) {
    // Finish has to be called even if the film broke off during the run, since it is what hands
    // that error over.
    if (std::string error = film->Finish(host.Now()); !error.empty()) {
      std::fprintf(stderr, "dosrun: %s\n", error.c_str());
      status = ExitUsage;
    }
  }
  if (!args.script->RunError().empty()) {
    std::fprintf(stderr, "dosrun: script %s\n", args.script->RunError().c_str());
    status = ExitUsage;
  }
  // Snapshots the script asked for fail without stopping the run; their errors are gathered by the
  // host and come out here together.
  for (const std::string& e : host.SnapErrors()) {
    std::fprintf(stderr, "dosrun: snapshot %s\n", e.c_str());
    status = ExitUsage;
  }
  if (!args.quiet) {
    // The clock counts nanoseconds, so 1,500,000 prints as 1.500 ms. The names are copied into
    // strings because %s needs a terminating zero.
    std::fprintf(stderr, "dosrun: %s: %s after %.3f ms of virtual time, exit code %d\n",
                 std::string(program->name).c_str(), std::string(pc::DescribeEnd(result.why)).c_str(),
                 static_cast<double>(host.Now()) / 1e6, result.exitCode);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Text the user asked for goes to stdout with exit code 0; the same usage text shown for a
  // missing program goes to stderr with ExitUsage, so a calling script can tell the two apart.
  const dosrun::Arguments args = dosrun::ParseArguments(argc, argv);
  switch (args.action) {
    case dosrun::Arguments::Action::Help:
      std::fputs(Usage, stdout);
      return 0;
    case dosrun::Arguments::Action::Version:
      std::printf("dosrun %s\n", PC_SUITE_VERSION);
      return 0;
    case dosrun::Arguments::Action::List:
      for (const pc::ProgramInfo* p : dosrun::Programs()) {
        // Pads the name to ten columns so the summaries line up; a longer name is not cut but
        // pushes its summary to the right.
        std::printf("%-10s %s\n", std::string(p->name).c_str(), std::string(p->summary).c_str());
      }
      return 0;
    case dosrun::Arguments::Action::NoProgram:
      std::fputs(Usage, stderr);
      return ExitUsage;
    case dosrun::Arguments::Action::Error:
      std::fprintf(stderr, "dosrun: %s\n", args.error.c_str());
      return ExitUsage;
    case dosrun::Arguments::Action::Run:
      break;
  }
  const pc::ProgramInfo* program = nullptr;
  // A wrong name is reported here, before Run opens or changes anything. For a replay the pointer
  // stays null, which tells Run to look the program up after reading the record.
  if (args.replayFile.empty()) {
    program = dosrun::FindProgram(args.programName);
    if (program == nullptr) {
      std::fprintf(stderr, "dosrun: no program named %s (see dosrun --list)\n", args.programName.c_str());
      return ExitUsage;
    }
  }
  // Run gets its own copy to rewrite names in, but the script is held by a shared pointer, so both
  // copies refer to the same stream.
  return Run(args, program);
}
