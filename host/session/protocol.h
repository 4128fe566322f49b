// The match protocol, version 7: the messages two machines of a match send
// each other over a Transport, and their one decoder. Every message is its
// length (LEB128, at most MaxMessage) and then its body: a type byte and the
// type's fields (host/session/README.md lists them).
//
//   Hello   the first message of each side: the protocol's name and version,
//           the program, its arguments, the programs' version, the code
//   Start   the offering side accepts: the step length and the first delay
//   Keys    this side's input up to and including a step (each with its
//           step); every step up to it is complete; and the step the side
//           stood in when it sent them (how late they come tells the delay)
//   Digest  the digest of the machine's state at the start of a step
//   Ping    a time stamp to answer, and a delay: the one the offering side
//           chose, or the one the joining side would want
//   Pong    the stamp answered
//   Bye     the match ends, and why
//   File, FileBytes  the offering side's folder, before the Start, where
//           the two folders differ
//   WatchStart, RecordBytes, Through  to a watcher: the match's record
//   Watching  to the joining player: how many watch
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/common/machine_input.h"

namespace pc::session::protocol {

constexpr std::uint32_t Version = 7;
constexpr std::string_view Name = "pc-match";
constexpr std::size_t MaxMessage = 16384;

struct Hello {
  std::string name{Name};
  std::uint32_t version = Version;
  std::string program;
  std::string programsVersion;
  std::vector<std::string> args;
  std::string code;
  // The speed this side's player asked for at the start (PCHOST_SPEED, the
  // page's setting), in thousandths; 0 when none.
  std::uint32_t speedMilli = 0;
  // The digest of the folder the program opens files in (shared_folder.h);
  // 0 when there is none to share.
  std::uint64_t folderDigest = 0;
  // A watcher's Hello: it follows the match and sends nothing into it.
  bool watch = false;
  bool operator==(const Hello&) const = default;
};
// The speeds a match runs at, in thousandths.
constexpr std::uint32_t MinSpeedMilli = 100, MaxSpeedMilli = 64000;
struct Start {
  std::uint32_t stepMicros = 0;
  std::uint32_t delaySteps = 0;
  // The speed both run at, and whose it is: 0 nobody's (1x), 1 the
  // offering side's, 2 the joining side's.
  std::uint32_t speedMilli = 1000;
  std::uint32_t speedBy = 0;
  bool operator==(const Start&) const = default;
};
struct StepInput {
  std::uint64_t step = 0;
  common::MachineInput input;
  // A key of a paste: it goes into the keyboard buffer only when the buffer
  // has room, and what comes after it waits behind it.
  bool pasted = false;
  // The first of what one wait of its machine took in (its host handed it
  // over between two of its sleeps): on both machines it goes in in a wait
  // of its own, as it would have alone (a click's press and release, two
  // keys a game reads one a round).
  bool first = false;
  // This machine's own (the schedule knows; never sent).
  bool mine = false;
  // Not input but a speed both machines put in force at this step, in
  // thousandths (0: input). A speed only paces machine time to the real
  // clock: it changes nothing the program sees, and no record holds it.
  std::uint32_t speedMilli = 0;
  bool operator==(const StepInput&) const = default;
};
struct Keys {
  std::uint64_t through = 0;
  std::uint64_t at = 0;           // the step the sender stood in (at most `through`)
  std::vector<StepInput> inputs;  // steps at most `through`, in order
  bool operator==(const Keys&) const = default;
};
struct Digest {
  std::uint64_t step = 0;
  std::uint64_t digest = 0;
  bool operator==(const Digest&) const = default;
};
struct Ping {
  std::uint64_t stamp = 0;
  std::uint32_t delaySteps = 0;
  bool operator==(const Ping&) const = default;
};
struct Pong {
  std::uint64_t stamp = 0;
  bool operator==(const Pong&) const = default;
};
struct Bye {
  enum class Why : std::uint8_t {
    Left = 1,         // the player ended the program
    WrongCode,        // the code did not match
    OtherProgram,     // another program, its arguments or version
    WentApart,        // the digests differed
    NotOurProtocol,   // what came was not this protocol
    Busy,             // the offering side has its player already
    Ended,            // the program ended by itself (the other's ends at the same step)
    Files,            // the offering side's folder cannot be shared (the text says which file)
  };
  Why why = Why::Left;
  std::string text;
  bool operator==(const Bye&) const = default;
};

// A file or folder of the offering side's folder, sent to the joining side
// before the Start (its bytes follow in FileBytes, `size` in all).
struct File {
  std::string path;
  bool dir = false;
  bool writable = true;
  std::uint64_t size = 0;
  bool operator==(const File&) const = default;
};
struct FileBytes {
  std::string bytes;  // at most FileBytesAtOnce
  bool operator==(const FileBytes&) const = default;
};
constexpr std::size_t FileBytesAtOnce = 12 * 1024;

// To a watcher: it is let in (after the folder the match started with);
// then the match's record from its start, as a record file holds it, and
// how far the match has gone (everything before `through` is in the record
// bytes sent before), at which speed.
struct WatchStart {
  bool operator==(const WatchStart&) const = default;
};
struct RecordBytes {
  std::string bytes;  // at most FileBytesAtOnce
  bool operator==(const RecordBytes&) const = default;
};
struct Through {
  std::uint64_t nanos = 0;
  std::uint32_t speedMilli = 1000;
  bool operator==(const Through&) const = default;
};
// To the joining player: how many watch.
struct Watching {
  std::uint32_t count = 0;
  bool operator==(const Watching&) const = default;
};

using Message = std::variant<Hello, Start, Keys, Digest, Ping, Pong, Bye, File, FileBytes, WatchStart, RecordBytes,
                             Through, Watching>;

std::string Encode(const Message& message);

// Takes bytes as they come and gives whole messages. The first must be a
// Hello (or the Bye of a side that refuses): bytes that do not start as one
// fail at once, before a whole
// message could have come (a stranger's request waits for an answer). Once
// it has found bytes that are not this protocol it stays failed.
class Decoder {
 public:
  void Feed(std::string_view bytes);
  // The next whole message, if one has come.
  std::optional<Message> Next();
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  std::string buffer_;
  std::size_t at_ = 0;
  std::string error_;
  bool greeted_ = false;
  std::string TooLong() const;
};

}  // namespace pc::session::protocol
