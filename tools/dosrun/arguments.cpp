/*
 * Turns the command line into one Arguments value in a single pass from left to right.
 * ParseArguments sorts each word into the program's name, an argument for the program or an
 * option, and fetches an option's value before acting on it. Film options go on to
 * ParseFilmOption, and the checks that need the whole line wait until the loop is done. Errors
 * come back inside the value, so nothing is printed here.
 */
#include "tools/dosrun/arguments.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/launch.h"

namespace dosrun {
namespace {

// An attribute byte: one or two hex digits.
bool ParseAttribute(const std::string& text, Byte& out) {
  // The test for hex digits comes first because strtoul alone would also take a sign or leading
  // blanks. Two digits at most keep the value within a Byte: "1f" gives 0x1F.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return false;
  }
  out = static_cast<Byte>(std::strtoul(text.c_str(), nullptr, 16));
  return true;
}

}  // namespace

bool ParseSeconds(const std::string& text, pc::Nanos& out) {
  char* end = nullptr;
  errno = 0;
  const double seconds = std::strtod(text.c_str(), &end);
  // The whole text must be a number, so "5s" fails. The range is tested in the negated form
  // because NaN fails both comparisons and is refused with the rest. On failure `out` keeps its
  // value; "2.5" gives 2,500,000,000.
  if (text.empty() || *end != '\0' || errno != 0 || !(seconds >= 0 && seconds <= 1e10)) return false;
  out = static_cast<pc::Nanos>(seconds * 1e9);
  return true;
}

Arguments ParseArguments(int argc, const char* const* argv) {
  Arguments args;
  auto fail = [&](std::string error) {
    args.action = Arguments::Action::Error;
    args.error = std::move(error);
    return args;
  };
  int i = 1;
  // The option's value, the next argument; false when there is none.
  auto value = [&](std::string& out) {
    // Moves i onto the value, so the loop's own step then passes it. The value is taken as it
    // stands, even with a dash in front: `--text -q` writes to a file named -q.
    if (i + 1 >= argc) return false;
    out = argv[++i];
    return true;
  };
  bool optionsDone = false;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    // A lone "-" and an empty word count as plain words, and after "--" every word does. The first
    // plain word names the program, so in `dosrun -- -x` the program is -x.
    if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
      if (args.programName.empty()) {
        args.programName = a;
      } else {
        args.config.args.push_back(pc::DosArgument(a));
      }
      continue;
    }
    // Options with a value, by the name their errors give.
    const char* valueName = a == "-s" || a == "--script"  ? "--script"
                            : a == "-e" || a == "--exec"  ? "--exec"
                            : a == "-C" || a == "--dir"   ? "--dir"
                            : a == "--text" || a == "--bin" || a == "--png" || a == "--speaker" || a == "--wav" ||
                                      a == "--stdin" || a == "--time-limit" || a == "--attr" || a == "--replay" ||
                                      FilmOptionOf(a) == FilmOption::WithValue
                                ? a.c_str()
                                : nullptr;
    std::string v;
    if (valueName != nullptr && !value(v)) return fail(std::string(valueName) + " needs a value");
    if (a == "--") {
      optionsDone = true;
    } else if (a == "-h" || a == "--help") {
      args.action = Arguments::Action::Help;
      return args;
    } else if (a == "--version") {
      args.action = Arguments::Action::Version;
      return args;
    } else if (a == "-l" || a == "--list") {
      args.action = Arguments::Action::List;
      return args;
    } else if (a == "-s" || a == "--script") {
      std::string error;
      if (!args.script->AddFile(v, error)) return fail("cannot read script " + v + ": " + error);
    } else if (a == "-e" || a == "--exec") {
      args.script->AddText(v);
    } else if (a == "--text" || a == "--bin" || a == "--png" || a == "--speaker" || a == "--wav") {
      // The kind follows the option, not the file's name: "--png" loses its dashes and becomes
      // ".png", whatever the file is called.
      std::string kind = a == "--text" ? ".txt" : a == "--speaker" ? ".log" : "." + a.substr(2);
      args.endSnapshots.emplace_back(v, kind);
    } else if (a == "-C" || a == "--dir") {
      args.dir = v;
    } else if (a == "--replay") {
      args.replayFile = v;
      args.options.replay = true;
    } else if (a == "--stdin") {
      args.stdinFile = v;
    } else if (a == "--time-limit") {
      if (!ParseSeconds(v, args.options.timeLimit)) return fail("--time-limit takes seconds, not '" + v + "'");
      args.timeLimitGiven = true;
    } else if (a == "--real-time") {
      args.options.realTime = true;
    } else if (a == "--mono") {
      args.config.monochrome = true;
    } else if (a == "--attr") {
      if (!ParseAttribute(v, args.config.startAttr)) return fail("--attr takes two hex digits, not '" + v + "'");
    } else if (FilmOptionOf(a) != FilmOption::None) {
      if (std::string error = ParseFilmOption(a, v, args.film); !error.empty()) return fail(error);
    } else if (a == "-q" || a == "--quiet") {
      args.quiet = true;
    } else {
      return fail("unknown option " + a + " (see dosrun --help)");
    }
  }
  if (std::string error = CheckFilmOptions(args.film); !error.empty()) return fail(error);
  // With --replay the name may be left out, since OpenReplay takes it from the record.
  if (args.programName.empty() && args.replayFile.empty()) args.action = Arguments::Action::NoProgram;
  return args;
}

}  // namespace dosrun
