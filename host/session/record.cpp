/*
 * Turns a run into a stream of checked frames and back. The stream is a magic, a version byte, a
 * header frame and then frames of events, each with its length before it and a CRC after it.
 * RecordWriter has RecordEncoder gather events and writes them as a frame at each Flush.
 * ReadRecord, over bytes in memory, and RecordFileReader, over a descriptor, both go through
 * CheckStart, SplitFrame and RecordDecoder. Event times are differences that run on across frames,
 * so frames must be decoded in order with none left out.
 */
#include "host/session/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/session/byte_codec.h"

#ifndef PC_PROGRAMS_VERSION
#define PC_PROGRAMS_VERSION "1"
#endif

namespace pc::session {
namespace {

constexpr std::string_view Magic = "PCREC\x1a";
constexpr std::size_t MaxFrame = 1 << 20;
constexpr std::size_t MaxText = 4096;

// The kind byte decides which fields follow, with no length of their own, so this and ReadInput
// must agree field for field: one byte more or less shifts every event after it in the frame.
void PutInput(std::string& out, const common::MachineInput& in) {
  using K = common::MachineInput::Kind;
  PutByte(out, static_cast<std::uint8_t>(in.kind));
  switch (in.kind) {
    case K::Key: PutByte(out, static_cast<std::uint8_t>(in.key)); PutByte(out, in.mods); break;
    case K::Char: PutByte(out, in.ch); break;
    case K::Code: PutByte(out, in.ch); PutByte(out, in.scan); break;
    case K::MouseMove: PutNumber(out, in.x); PutNumber(out, in.y); break;
    case K::MouseButtons: PutByte(out, in.buttons); break;
  }
}

}  // namespace

std::string_view ProgramsVersion() { return PC_PROGRAMS_VERSION; }

// Shared with the match protocol, which sends input the same way.
bool ReadInput(Reader& r, common::MachineInput& in) {
  using K = common::MachineInput::Kind;
  std::uint8_t kind = 0, a = 0, b = 0;
  std::uint64_t x = 0, y = 0;
  if (!r.Byte(kind)) return false;
  in = {};
  switch (static_cast<K>(kind)) {
    case K::Key:
      // Key 0 and keys from Count up are refused, as are modifiers beyond the low five bits (31),
      // so a damaged byte never becomes a HostKey outside the enum.
      if (!r.Byte(a) || !r.Byte(b) || a == 0 || a >= static_cast<std::uint8_t>(HostKey::Count) || b > 31) return false;
      in = common::MachineInput::KeyPress(static_cast<HostKey>(a), b);
      return true;
    case K::Char:
      if (!r.Byte(a)) return false;
      in = common::MachineInput::Typed(a);
      return true;
    case K::Code:
      if (!r.Byte(a) || !r.Byte(b)) return false;
      in = common::MachineInput::BiosCode(a, b);
      return true;
    case K::MouseMove:
      if (!r.Number(x) || !r.Number(y) || x > 0xFFFF || y > 0xFFFF) return false;
      in = common::MachineInput::MouseTo(static_cast<int>(x), static_cast<int>(y));
      return true;
    case K::MouseButtons:
      if (!r.Byte(a) || a > 7) return false;
      in = common::MachineInput::Buttons(a);
      return true;
  }
  return false;
}

void WriteInput(std::string& out, const common::MachineInput& in) { PutInput(out, in); }

RecordEncoder::RecordEncoder(const RecordHeader& h) {
  pending_.append(Magic);
  PutByte(pending_, RecordFormatVersion);
  // The header is built apart because its length goes before it and its check, over the contents
  // alone, after it. It is framed as events are, so SplitFrame reads both.
  std::string head;
  PutText(head, h.program);
  PutText(head, h.version);
  PutNumber(head, h.args.size());
  for (const std::string& a : h.args) PutText(head, a);
  PutNumber(head, (h.match ? 1 : 0) | (h.console ? 2 : 0));
  PutNumber(pending_, head.size());
  pending_ += head;
  PutU32(pending_, Crc32(head));
}

void RecordEncoder::Add(const RecordEvent& e) {
  PutByte(frame_, static_cast<std::uint8_t>(e.kind));
  // Only the time since the event before is kept: events at 5, 8 and 8 are written as 5, 3 and 0.
  // Events must therefore come in order of time. Take leaves `last_` alone, as the decoder's `now`
  // also runs on from frame to frame.
  PutNumber(frame_, e.at - last_);
  last_ = e.at;
  if (e.kind == RecordEvent::Kind::Input) PutInput(frame_, e.input);
  if (e.kind == RecordEvent::Kind::End) PutByte(frame_, static_cast<std::uint8_t>(e.why));
}

std::string RecordEncoder::Take() {
  // All events added since the last call share one frame and one check. With none added no empty
  // frame is made, and the result is empty unless the start is still pending.
  if (!frame_.empty()) {
    PutNumber(pending_, frame_.size());
    pending_ += frame_;
    PutU32(pending_, Crc32(frame_));
    frame_.clear();
  }
  std::string out;
  out.swap(pending_);
  return out;
}

namespace {

// The first bytes: the magic and the format's version.
constexpr std::size_t StartSize = Magic.size() + 1;

void CheckStart(std::string_view bytes) {
  if (bytes.size() < Magic.size() || bytes.substr(0, Magic.size()) != Magic) {
    throw RecordError("not a record (it does not start as one)");
  }
  // The magic is whole here but the version byte after it is missing, so this is a record cut off,
  // not some other file.
  if (bytes.size() < StartSize) throw RecordError("cut short in its header");
  const auto version = static_cast<std::uint8_t>(bytes[Magic.size()]);
  if (version != RecordFormatVersion) {
    throw RecordError("record format version " + std::to_string(version) + ", this build reads version " +
                      std::to_string(RecordFormatVersion));
  }
}

// The frame that starts `rest` (at byte `start` of the record): true with
// its contents and the bytes it takes; false when `rest` holds only a part
// of it and more may come (`final`: none will, and that is an error).
bool SplitFrame(std::string_view rest, std::size_t start, bool final, std::string_view& frame, std::size_t& used) {
  constexpr std::size_t LongestNumber = 10;
  Reader r(rest);
  std::uint64_t size = 0;
  if (!r.Number(size)) {
    // A number takes at most ten bytes, so with fewer at hand the rest may still come; with ten or
    // more, further bytes would not help.
    if (!final && rest.size() < LongestNumber) return false;
    throw RecordError("cut short at byte " + std::to_string(start));
  }
  // Checked before the size is used: `size + 4` (the contents and their CRC) cannot wrap, and a
  // garbled length cannot make the file reader gather bytes without end.
  if (size > MaxFrame) throw RecordError("garbled at byte " + std::to_string(start));
  if (r.Left() < size + 4) {
    if (!final) return false;
    throw RecordError("cut short at byte " + std::to_string(start));
  }
  // A view into the caller's bytes, to be decoded before that buffer changes. With a one-byte
  // length, 100 bytes of contents give `used` = 1 + 100 + 4 = 105.
  frame = rest.substr(r.Offset(), size);
  r.Skip(size);
  std::uint32_t crc = 0;
  r.U32(crc);
  if (Crc32(frame) != crc) throw RecordError("garbled at byte " + std::to_string(start) + " (its check does not match)");
  used = r.Offset();
  return true;
}

}  // namespace

// What the frames so far said: the header once the first came, then the
// moment the events reached and whether the End came.
struct RecordDecoder {
  RecordHeader header;
  bool first = true;
  bool ended = false;
  Nanos now = 0;

  // Takes one whole frame (at byte `start`), adding its events to `out`.
  void Frame(std::string_view frame, std::size_t start, std::vector<RecordEvent>& out) {
    Reader f(frame);
    auto garbled = [&] { return RecordError("garbled at byte " + std::to_string(start) + " (a frame that makes no sense)"); };
    // The first frame is the header and adds no events; it must be used up exactly by its fields.
    if (first) {
      first = false;
      std::uint64_t argc = 0, flags = 0;
      if (!f.Text(header.program, MaxText) || !f.Text(header.version, MaxText) || !f.Number(argc) || argc > 256) {
        throw garbled();
      }
      for (std::uint64_t i = 0; i < argc; ++i) {
        std::string a;
        if (!f.Text(a, MaxText)) throw garbled();
        header.args.push_back(std::move(a));
      }
      if (!f.Number(flags) || !f.AtEnd()) throw garbled();
      header.match = (flags & 1) != 0;
      header.console = (flags & 2) != 0;
      return;
    }
    while (!f.AtEnd()) {
      std::uint8_t kind = 0;
      std::uint64_t delta = 0;
      // Nothing may follow the End, in its own frame or a later one. The delta is held against
      // what is left up to NoDeadline, so the sum below cannot overflow.
      if (ended || !f.Byte(kind) || !f.Number(delta) || delta > NoDeadline - now) throw garbled();
      RecordEvent e;
      e.kind = static_cast<RecordEvent::Kind>(kind);
      now += delta;
      e.at = now;
      switch (e.kind) {
        case RecordEvent::Kind::Input:
          if (!ReadInput(f, e.input)) throw garbled();
          break;
        case RecordEvent::Kind::Mark:
          break;
        case RecordEvent::Kind::End: {
          std::uint8_t why = 0;
          if (!f.Byte(why) || why > static_cast<std::uint8_t>(StopRun::Why::Signal)) throw garbled();
          e.why = static_cast<StopRun::Why>(why);
          ended = true;
          break;
        }
        default:
          throw garbled();
      }
      out.push_back(e);
    }
  }
};

Record ReadRecord(std::string_view bytes) {
  CheckStart(bytes);
  RecordDecoder d;
  Record record;
  for (std::size_t at = StartSize; at < bytes.size();) {
    std::string_view frame;
    std::size_t used = 0;
    // With `final` true this either fills `frame` and `used` or throws, so its result needs no
    // look and `at` moves on each turn.
    SplitFrame(bytes.substr(at), at, true, frame, used);
    d.Frame(frame, at, record.events);
    at += used;
  }
  if (d.first) throw RecordError("cut short in its header");
  record.header = std::move(d.header);
  record.ended = d.ended;
  record.last = d.now;
  return record;
}

namespace {

int OpenRecord(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw RecordError("cannot read " + path + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

RecordFileReader::RecordFileReader(const std::string& path) : RecordFileReader(OpenRecord(path)) {}

RecordFileReader::RecordFileReader(int fd) : fd_(fd), decoder_(std::make_unique<RecordDecoder>()) {
  // A destructor does not run for an object whose constructor threw, so the descriptor is closed
  // here; the caller must not close it again.
  try {
    Rewind();
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

RecordFileReader::~RecordFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordFileReader::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw RecordError(std::string("cannot read it again: ") + std::strerror(errno));
  buffer_.clear();
  used_ = 0;
  offset_ = 0;
  eof_ = false;
  events_.clear();
  next_ = 0;
  *decoder_ = RecordDecoder{};
  // One read may bring fewer bytes than the start needs, so it reads until they are there or the
  // file ends; CheckStart then tells which.
  while (buffer_.size() < StartSize && ReadMore()) {
  }
  CheckStart(buffer_);
  used_ = StartSize;
  while (decoder_->first) {
    if (!NextFrame()) throw RecordError("cut short in its header");
  }
}

const RecordHeader& RecordFileReader::Header() const { return decoder_->header; }
// This and Last may run ahead of Next: the decoder has taken the whole frame whose events Next is
// still handing out.
bool RecordFileReader::Ended() const { return decoder_->ended; }
Nanos RecordFileReader::Last() const { return decoder_->now; }

bool RecordFileReader::ReadMore() {
  if (eof_) return false;
  // What was taken goes before the buffer grows.
  buffer_.erase(0, used_);
  // `offset_ + used_` stays the file position of the next frame, which the error messages name.
  // The erase ends all views into the buffer.
  offset_ += used_;
  used_ = 0;
  constexpr std::size_t ReadSize = 64 * 1024;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + ReadSize);
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data() + had, ReadSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // Kept at once, since the calls that follow may change errno.
    const int error = errno;
    buffer_.resize(had);
    throw RecordError(std::string("cannot read it: ") + std::strerror(error));
  }
  buffer_.resize(had + static_cast<std::size_t>(n));
  if (n == 0) eof_ = true;
  return n > 0;
}

bool RecordFileReader::NextFrame() {
  for (;;) {
    const std::string_view rest = std::string_view(buffer_).substr(used_);
    // The file ends cleanly only between frames. With part of a frame left, SplitFrame is told
    // that no more will come and throws.
    if (rest.empty() && eof_) return false;
    std::string_view frame;
    std::size_t used = 0;
    if (!rest.empty() && SplitFrame(rest, offset_ + used_, eof_, frame, used)) {
      events_.clear();
      next_ = 0;
      decoder_->Frame(frame, offset_ + used_, events_);
      used_ += used;
      return true;
    }
    // The frame is tried again from its start after each read: one of 200,000 bytes, from an empty
    // buffer and with full 64 KiB reads, needs four.
    ReadMore();
  }
}

bool RecordFileReader::Next(RecordEvent& event) {
  // A loop, since a frame of length 0 is valid and brings no events.
  while (next_ >= events_.size()) {
    if (!NextFrame()) return false;
  }
  event = events_[next_++];
  return true;
}

Record ReadRecordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecordError("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream s;
  // Takes the whole file into memory, unlike RecordFileReader. An empty file gives no bytes, which
  // CheckStart refuses.
  s << in.rdbuf();
  return ReadRecord(s.str());
}

RecordWriter::RecordWriter(const std::string& path, const RecordHeader& header) : path_(path), encoder_(header) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw RecordError("cannot write " + path + ": " + std::strerror(errno));
  // Writes the magic and header at once, so a run cut off before its first event still leaves a
  // readable record.
  Flush();
}

RecordWriter::~RecordWriter() {
  Flush();
  if (fd_ >= 0) ::close(fd_);
}

bool RecordWriter::Flush() {
  // After a failure nothing more may be written: the lost frame's time differences would be
  // missing from every later event.
  if (failed_) return false;
  std::string bytes = encoder_.Take();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A frame cut by a full disk would have the whole record refused as
      // cut short: it goes, and the record ends at its last whole frame.
      failed_ = true;
      const int error = errno;
      // With 500 bytes whole and 30 of an 80-byte frame written, the file goes back from 530 to
      // 500. If `done` is 0, nothing of the frame got in.
      if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(whole_)) != 0) {
        // The record then reads as cut short, as it was.
      }
      errno = error;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  whole_ += done;
  return true;
}

}  // namespace pc::session
