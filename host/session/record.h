// A run as a record: the program, its arguments and the version of the
// programs, then each piece of input with the machine moment it entered,
// marks of how far the run went (sparse while no input comes), and how the
// run ended. Written as the
// run goes, frame by frame, so that a crash or a kill keeps what came
// before it. The format is in host/session/README.md.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/machine_input.h"
#include "platform/host.h"
#include "platform/run.h"

namespace pc::session {

constexpr std::uint8_t RecordFormatVersion = 1;
// The version of the programs and the machine: a record replays exactly on
// the same version only.
std::string_view ProgramsVersion();

struct RecordHeader {
  std::string program;              // "drox"
  std::string version;              // ProgramsVersion() of the recording build
  std::vector<std::string> args;    // the program's command line (CP437)
  bool match = false;               // the run was a match with a second machine
  bool console = false;             // its standard input was the console (typed lines)
  bool operator==(const RecordHeader&) const = default;
};

struct RecordEvent {
  enum class Kind : std::uint8_t { Input = 1, Mark, End };
  Kind kind = Kind::Input;
  Nanos at = 0;
  common::MachineInput input;       // Input
  StopRun::Why why = StopRun::Why::Halt;  // End
  bool operator==(const RecordEvent&) const = default;

  static RecordEvent In(Nanos at, const common::MachineInput& input) { return {Kind::Input, at, input}; }
  static RecordEvent MarkAt(Nanos at) { return {Kind::Mark, at, {}}; }
  static RecordEvent EndAt(Nanos at, StopRun::Why why) { return {Kind::End, at, {}, why}; }
};

struct Record {
  RecordHeader header;
  std::vector<RecordEvent> events;  // in order of time
  bool ended = false;               // has its End (else the run was cut off)
  Nanos last = 0;                   // the latest moment it holds
};

struct RecordError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a whole record; throws RecordError saying what is wrong: not a
// record, another format version, cut short (at which byte), garbled.
Record ReadRecord(std::string_view bytes);
Record ReadRecordFile(const std::string& path);

struct RecordDecoder;

// A record file read a frame at a time, holding one frame's events: a
// replay of a run of any length takes the same memory. Its errors are
// ReadRecord's, each thrown as the reading meets it.
class RecordFileReader {
 public:
  // Opens the file and reads its header; throws RecordError.
  explicit RecordFileReader(const std::string& path);
  // The same from an open file that can be read again from its start (it
  // is the reader's to close).
  explicit RecordFileReader(int fd);
  ~RecordFileReader();
  RecordFileReader(const RecordFileReader&) = delete;
  RecordFileReader& operator=(const RecordFileReader&) = delete;

  const RecordHeader& Header() const;
  // The next event, in order of time; false at the end of the file.
  bool Next(RecordEvent& event);
  // Back to the first event.
  void Rewind();
  // What the events so far said: whether the End came, and the latest
  // moment (once Next said false, the record's `ended` and `last`).
  bool Ended() const;
  Nanos Last() const;

 private:
  bool NextFrame();
  bool ReadMore();

  int fd_ = -1;
  std::string buffer_;        // read from the file, from byte `offset_`
  std::size_t used_ = 0;      // of it taken as frames
  std::size_t offset_ = 0;
  bool eof_ = false;
  std::vector<RecordEvent> events_;  // the frame's
  std::size_t next_ = 0;
  std::unique_ptr<RecordDecoder> decoder_;
};

// The frames of a record as bytes, for a writer to put where it likes.
class RecordEncoder {
 public:
  explicit RecordEncoder(const RecordHeader& header);
  void Add(const RecordEvent& event);
  // The bytes to write since the last call: the start (magic, header) the
  // first time, then a frame of the events added.
  std::string Take();

 private:
  std::string pending_;
  std::string frame_;
  Nanos last_ = 0;
};

// Writes a record to a file as the run goes: each Flush writes a frame.
class RecordWriter {
 public:
  // Throws RecordError when the file cannot be made.
  RecordWriter(const std::string& path, const RecordHeader& header);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void Add(const RecordEvent& event) { encoder_.Add(event); }
  // False once a write failed (the record stops at its last whole frame;
  // the run goes on).
  bool Flush();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  RecordEncoder encoder_;
  bool failed_ = false;
  std::uint64_t whole_ = 0;  // the bytes of the frames written whole
};

}  // namespace pc::session
