#include "tools/dosrun/arguments.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/launch.h"

namespace dosrun {
namespace {

bool ReadFile(const std::string& path, std::string& out) {
  std::ostringstream s;
  if (path == "-") {
    s << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    s << in.rdbuf();
  }
  out = s.str();
  return true;
}

}  // namespace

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
    if (i + 1 >= argc) return false;
    out = argv[++i];
    return true;
  };
  bool optionsDone = false;
  for (; i < argc; ++i) {
    std::string a = argv[i];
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
                                      a == "--stdin" || a == "--time-limit" || a == "--attr"
                                ? a.c_str()
                                : nullptr;
    std::string v;
    if (valueName != nullptr && !value(v)) return fail(std::string(valueName) + " needs a value");
    if (a == "--") {
      optionsDone = true;
    } else if (a == "-h" || a == "--help") {
      args.action = Arguments::Action::Help;
      return args;
    } else if (a == "-l" || a == "--list") {
      args.action = Arguments::Action::List;
      return args;
    } else if (a == "-s" || a == "--script") {
      std::string text;
      if (!ReadFile(v, text)) return fail("cannot read script " + v + ": " + std::strerror(errno));
      args.scriptText += text + "\n";
    } else if (a == "-e" || a == "--exec") {
      args.scriptText += v + "\n";
    } else if (a == "--text" || a == "--bin" || a == "--png" || a == "--speaker" || a == "--wav") {
      std::string kind = a == "--text" ? ".txt" : a == "--speaker" ? ".log" : "." + a.substr(2);
      args.endSnapshots.emplace_back(v, kind);
    } else if (a == "-C" || a == "--dir") {
      args.dir = v;
    } else if (a == "--stdin") {
      args.stdinFile = v;
    } else if (a == "--time-limit") {
      args.options.timeLimit = static_cast<pc::Nanos>(std::strtod(v.c_str(), nullptr) * 1e9);
    } else if (a == "--real-time") {
      args.options.realTime = true;
    } else if (a == "--mono") {
      args.config.monochrome = true;
    } else if (a == "--attr") {
      args.config.startAttr = static_cast<Byte>(std::strtoul(v.c_str(), nullptr, 16));
    } else if (a == "-q" || a == "--quiet") {
      args.quiet = true;
    } else {
      return fail("unknown option " + a + " (see dosrun --help)");
    }
  }
  if (args.programName.empty()) args.action = Arguments::Action::NoProgram;
  return args;
}

}  // namespace dosrun
