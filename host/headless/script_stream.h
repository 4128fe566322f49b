// A script read as the run goes, a line at a time, from its pieces in order
// (dosrun's --script files and -e commands): it holds the line it is at and
// that line's events, whatever the script's length. It is read through once
// before the run (Check), so that an error in it is known, with its line,
// before the program starts; the run then reads it again from the start.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "host/headless/run_events.h"

namespace pc::headless {

class ScriptStream final : public EventSource {
 public:
  ScriptStream() = default;
  ~ScriptStream() override;
  ScriptStream(const ScriptStream&) = delete;
  ScriptStream& operator=(const ScriptStream&) = delete;

  // Adds a file ("-": standard input). One that cannot be read a second
  // time (a pipe, a terminal) is copied as it is read now into a temporary
  // file that has no name, so it is gone with the process. False, with the
  // reason, when it cannot be read.
  bool AddFile(const std::string& path, std::string& error);
  // Adds commands, as -e gives them.
  void AddText(std::string text);

  // The file names of the script's snapshots as the run takes them: what
  // `name` makes of each (dosrun's -C makes them whole before entering the
  // program's folder). Set before the run; it is called as the run goes.
  void SetSnapNames(std::function<std::string(const std::string&)> name) { snapName_ = std::move(name); }

  // Reads the whole script through; throws ScriptError naming the line of
  // the first error. The run's reading then starts again at the start.
  void Check();

  Event* Next() override;
  void Pop() override;
  Nanos EndTime() const override { return script_.cursor; }

  // What went wrong when the run read the script again (a file that
  // changed since Check, or could no longer be read): the run ended there.
  const std::string& RunError() const { return runError_; }

  // The events it holds now: a command's at most, and a long text's a
  // piece at a time (for tests).
  std::size_t HeldEvents() const { return script_.events.size(); }

 private:
  // A piece's lines: one more than its line ends (the last one may be
  // empty), numbered on from the piece before, as if the pieces were one
  // text with a line end after each.
  struct Piece {
    int fd = -1;  // a file, read from `start`, or
    off_t start = 0;
    std::string text;  // commands
  };
  bool NextLine(std::string& line);
  // Adds the events of the next command, or of the next piece of a text
  // (perhaps none: a wait); false at the script's end. Throws ScriptError.
  bool ParseMore();
  void Rewind();
  bool ReadMore();

  std::vector<Piece> pieces_;
  std::size_t piece_ = 0;  // the piece being read
  std::size_t at_ = 0;     // in its text
  bool pieceDone_ = false;
  std::string buffer_;     // read from its file, not yet taken as lines
  bool eof_ = false;
  long lineNo_ = 0;
  std::string line_;       // the line being read
  std::vector<std::string_view> commands_;  // its commands
  std::size_t command_ = 0;                 // the next of them
  std::string text_;       // a text command's characters
  std::size_t textAt_ = 0; // the next of them
  Script script_;          // the time, pace and buttons so far, and the command's events
  std::size_t next_ = 0;   // the next of them
  std::string runError_;
  std::function<std::string(const std::string&)> snapName_;
};

}  // namespace pc::headless
