#include "tools/dosrun/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/session/record.h"

namespace dosrun {
namespace {

using pc::headless::Event;
using pc::session::RecordEvent;

// The headless host's event for a record's event; false for one it has
// none for (a mark, a program's own end).
bool EventOf(const RecordEvent& r, Event& e) {
  e = Event{};
  e.at = r.at;
  if (r.kind == RecordEvent::Kind::End) {
    // A program that ended by itself ends the replay the same way.
    if (r.why == pc::StopRun::Why::Halt || r.why == pc::StopRun::Why::RuntimeError) return false;
    e.type = Event::Type::End;
    return true;
  }
  if (r.kind != RecordEvent::Kind::Input) return false;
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
  return true;
}

// The record as a file that can be read again from its start: the file
// itself, or what a pipe gives (`--replay <(zcat run.rec.gz)`) copied now
// into a temporary file with no name, gone with the process.
int OpenAgainReadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw pc::session::RecordError(std::string("cannot read it: ") + std::strerror(error));
  }
  if (S_ISREG(st.st_mode)) return fd;
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  int copy = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0) {
    std::string name = std::string(dir) + "/dosrun-replay-XXXXXX";
    copy = ::mkostemp(name.data(), O_CLOEXEC);
    if (copy >= 0) ::unlink(name.c_str());
  }
  bool copied = copy >= 0;
  char buffer[64 * 1024];
  while (copied) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      break;
    }
    for (ssize_t done = 0; copied && done < n;) {
      const ssize_t w = ::write(copy, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      copied = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  const int error = errno;
  ::close(fd);
  if (!copied) {
    if (copy >= 0) ::close(copy);
    throw pc::session::RecordError(std::string("cannot read it into a temporary file: ") + std::strerror(error));
  }
  return copy;
}

class ReplayEvents final : public pc::headless::EventSource {
 public:
  // `stopWhereCut`: a record without its end ends the run at its last
  // moment (else the program runs on, to the time limit).
  ReplayEvents(std::string path, std::unique_ptr<pc::session::RecordFileReader> reader, bool stopWhereCut)
      : path_(std::move(path)), reader_(std::move(reader)), stopWhereCut_(stopWhereCut) {}

  Event* Next() override {
    if (!have_) Fill();
    return have_ ? &event_ : nullptr;
  }
  void Pop() override { have_ = false; }
  pc::Nanos EndTime() const override { return 0; }

 private:
  void Fill() {
    if (done_) return;
    try {
      RecordEvent r;
      while (reader_->Next(r)) {
        if (EventOf(r, event_)) {
          have_ = true;
          return;
        }
      }
      done_ = true;
      // Cut off by a crash or a kill: it replays to the last moment it
      // holds (or, with --time-limit, on from there as the program ran on).
      if (!reader_->Ended() && stopWhereCut_) Stop(reader_->Last());
    } catch (const pc::session::RecordError& e) {
      done_ = true;
      std::fprintf(stderr, "dosrun: %s changed during the replay: %s; the run ends there\n", path_.c_str(), e.what());
      Stop(reader_->Last());
    }
  }
  void Stop(pc::Nanos at) {
    event_ = Event{};
    event_.type = Event::Type::End;
    event_.at = at;
    have_ = true;
  }

  std::string path_;
  std::unique_ptr<pc::session::RecordFileReader> reader_;
  bool stopWhereCut_;
  Event event_;
  bool have_ = false;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<pc::headless::EventSource> OpenReplay(Arguments& args, std::string& error) {
  std::unique_ptr<pc::session::RecordFileReader> reader;
  try {
    reader = std::make_unique<pc::session::RecordFileReader>(OpenAgainReadable(args.replayFile));
    RecordEvent r;
    while (reader->Next(r)) {
    }
    reader->Rewind();
  } catch (const pc::session::RecordError& e) {
    error = args.replayFile + ": " + e.what();
    return nullptr;
  }
  const pc::session::RecordHeader& h = reader->Header();
  if (!args.programName.empty() && args.programName != h.program) {
    error = args.replayFile + " is a record of " + h.program + ", not of " + args.programName;
    return nullptr;
  }
  if (h.version != pc::session::ProgramsVersion()) {
    error = args.replayFile + " was recorded by version " + h.version + " of the programs; this is version " +
            std::string(pc::session::ProgramsVersion());
    return nullptr;
  }
  if (!args.config.args.empty() && args.config.args != h.args) {
    error = args.replayFile + " ran " + h.program + " with other arguments";
    return nullptr;
  }
  args.programName = h.program;
  args.config.args = h.args;
  // What the program read from the console is among the keys; a file or a
  // pipe it read is --stdin's to give again.
  args.config.consoleInput = h.console;
  // The whole record, however long, unless the command line says where to
  // stop: a record ends by itself, or with its end's moment.
  if (!args.timeLimitGiven) args.options.timeLimit = pc::NoDeadline;
  const std::string path = args.replayFile;
  return std::make_unique<ReplayEvents>(path, std::move(reader), !args.timeLimitGiven);
}

}  // namespace dosrun
