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
  PutNumber(frame_, e.at - last_);
  last_ = e.at;
  if (e.kind == RecordEvent::Kind::Input) PutInput(frame_, e.input);
  if (e.kind == RecordEvent::Kind::End) PutByte(frame_, static_cast<std::uint8_t>(e.why));
}

std::string RecordEncoder::Take() {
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

Record ReadRecord(std::string_view bytes) {
  if (bytes.size() < Magic.size() || bytes.substr(0, Magic.size()) != Magic) {
    throw RecordError("not a record (it does not start as one)");
  }
  Reader r(bytes.substr(Magic.size()));
  std::uint8_t version = 0;
  if (!r.Byte(version)) throw RecordError("cut short in its header");
  if (version != RecordFormatVersion) {
    throw RecordError("record format version " + std::to_string(version) + ", this build reads version " +
                      std::to_string(RecordFormatVersion));
  }
  Record record;
  bool first = true;
  Nanos now = 0;
  while (!r.AtEnd()) {
    std::size_t start = Magic.size() + r.Offset();
    std::uint64_t size = 0;
    std::string frame;
    std::uint32_t crc = 0;
    if (!r.Number(size)) throw RecordError("cut short at byte " + std::to_string(start));
    if (size > MaxFrame) throw RecordError("garbled at byte " + std::to_string(start));
    if (r.Left() < size + 4) throw RecordError("cut short at byte " + std::to_string(start));
    frame.assign(bytes.substr(Magic.size() + r.Offset(), size));
    r.Skip(size);
    r.U32(crc);
    if (Crc32(frame) != crc) throw RecordError("garbled at byte " + std::to_string(start) + " (its check does not match)");
    Reader f(frame);
    auto garbled = [&] { return RecordError("garbled at byte " + std::to_string(start) + " (a frame that makes no sense)"); };
    if (first) {
      first = false;
      std::uint64_t argc = 0, flags = 0;
      if (!f.Text(record.header.program, MaxText) || !f.Text(record.header.version, MaxText) || !f.Number(argc) ||
          argc > 256) {
        throw garbled();
      }
      for (std::uint64_t i = 0; i < argc; ++i) {
        std::string a;
        if (!f.Text(a, MaxText)) throw garbled();
        record.header.args.push_back(std::move(a));
      }
      if (!f.Number(flags) || !f.AtEnd()) throw garbled();
      record.header.match = (flags & 1) != 0;
      record.header.console = (flags & 2) != 0;
      continue;
    }
    while (!f.AtEnd()) {
      std::uint8_t kind = 0;
      std::uint64_t delta = 0;
      if (record.ended || !f.Byte(kind) || !f.Number(delta) || delta > NoDeadline - now) throw garbled();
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
          record.ended = true;
          break;
        }
        default:
          throw garbled();
      }
      record.events.push_back(e);
    }
  }
  if (first) throw RecordError("cut short in its header");
  record.last = now;
  return record;
}

Record ReadRecordFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RecordError("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  return ReadRecord(s.str());
}

RecordWriter::RecordWriter(const std::string& path, const RecordHeader& header) : path_(path), encoder_(header) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw RecordError("cannot write " + path + ": " + std::strerror(errno));
  Flush();
}

RecordWriter::~RecordWriter() {
  Flush();
  if (fd_ >= 0) ::close(fd_);
}

bool RecordWriter::Flush() {
  if (failed_) return false;
  std::string bytes = encoder_.Take();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace pc::session
