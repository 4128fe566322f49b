#include "tools/dosrun/replay.h"

#include "host/session/record.h"

namespace dosrun {

bool AddReplay(Arguments& args, pc::headless::Script& script, std::string& error) {
  using pc::headless::Event;
  pc::session::Record record;
  try {
    record = pc::session::ReadRecordFile(args.replayFile);
  } catch (const pc::session::RecordError& e) {
    error = args.replayFile + ": " + e.what();
    return false;
  }
  const pc::session::RecordHeader& h = record.header;
  if (!args.programName.empty() && args.programName != h.program) {
    error = args.replayFile + " is a record of " + h.program + ", not of " + args.programName;
    return false;
  }
  if (h.version != pc::session::ProgramsVersion()) {
    error = args.replayFile + " was recorded by version " + h.version + " of the programs; this is version " +
            std::string(pc::session::ProgramsVersion());
    return false;
  }
  if (!args.config.args.empty() && args.config.args != h.args) {
    error = args.replayFile + " ran " + h.program + " with other arguments";
    return false;
  }
  args.programName = h.program;
  args.config.args = h.args;
  // What the program read from the console is among the keys; a file or a
  // pipe it read is --stdin's to give again.
  args.config.consoleInput = h.console;
  // The whole record, however long, unless the command line says where to
  // stop: a record ends by itself, or with its end's moment.
  if (!args.timeLimitGiven) args.options.timeLimit = pc::NoDeadline;

  for (const pc::session::RecordEvent& r : record.events) {
    Event e;
    e.at = r.at;
    if (r.kind == pc::session::RecordEvent::Kind::End) {
      // A program that ended by itself ends the replay the same way.
      if (r.why == pc::StopRun::Why::Halt || r.why == pc::StopRun::Why::RuntimeError) continue;
      e.type = Event::Type::End;
      script.events.push_back(e);
      continue;
    }
    if (r.kind != pc::session::RecordEvent::Kind::Input) continue;
    const pc::common::MachineInput& in = r.input;
    switch (in.kind) {
      case pc::common::MachineInput::Kind::Key:
        e.type = Event::Type::Key;
        e.key = in.key;
        e.mods = in.mods;
        break;
      case pc::common::MachineInput::Kind::Char:
        e.type = Event::Type::Char;
        e.ch = in.ch;
        break;
      case pc::common::MachineInput::Kind::Code:
        e.type = Event::Type::Code;
        e.ch = in.ch;
        e.scan = in.scan;
        break;
      case pc::common::MachineInput::Kind::MouseMove:
        e.type = Event::Type::MouseMove;
        e.x = in.x;
        e.y = in.y;
        break;
      case pc::common::MachineInput::Kind::MouseButtons:
        e.type = Event::Type::MouseButtons;
        e.buttons = in.buttons;
        break;
    }
    script.events.push_back(e);
  }
  if (!record.ended && !args.timeLimitGiven) {
    // Cut off by a crash or a kill: it replays to the last moment it holds
    // (or, with --time-limit, on from there as the program ran on).
    Event end;
    end.type = Event::Type::End;
    end.at = record.last;
    script.events.push_back(end);
  }
  return true;
}

}  // namespace dosrun
