/*
 * Turns match messages into bytes and back. Encode has BodyWriter write a type byte and the
 * fields, then puts the body's length in front; on the other side Decoder gathers bytes through
 * Feed, and each call of Next cuts one body off and hands it to ReadBody, which checks the fields
 * as it reads them. Writer and reader share no field table, so a change to one needs the same
 * change, in the same order, in the other. Once Failed() holds, Feed drops its bytes and Next
 * gives nothing.
 */
#include "host/session/protocol.h"

#include "host/session/byte_codec.h"

namespace pc::session::protocol {
namespace {

// ReadBody checks these limits and BodyWriter does not, so a sender has to keep within them or its
// message is refused at the other end.
constexpr std::size_t MaxText = 1024;
constexpr std::size_t MaxArgs = 64;
constexpr std::size_t MaxInputs = 4096;

// These values go over the wire, counted up from Hello = 1, so a new type belongs at the end: one
// put in between would renumber those after it. Decoder::Next also looks for Hello and Bye before
// any version is known.
enum class Type : std::uint8_t {
  Hello = 1, Start, Keys, Digest, Ping, Pong, Bye, File, FileBytes, WatchStart, RecordBytes, Through, Watching
};

// A Keys entry's number: T minus its step, times EntryFlags, plus its flags.
constexpr std::uint64_t EntryFlags = 8;
// The flags fill the three low bits below EntryFlags; a fourth would need EntryFlags raised to 16.
constexpr std::uint64_t Pasted = 1, First = 2, Speed = 4;

bool SpeedOk(std::uint32_t milli) { return milli >= MinSpeedMilli && milli <= MaxSpeedMilli; }

// The visitor for Encode, with an overload for each message; one left out stops std::visit from
// compiling.
struct BodyWriter {
  std::string out;
  void operator()(const Hello& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Hello));
    PutText(out, m.name);
    PutNumber(out, m.version);
    PutText(out, m.program);
    PutText(out, m.programsVersion);
    PutNumber(out, m.args.size());
    for (const std::string& a : m.args) PutText(out, a);
    PutText(out, m.code);
    PutNumber(out, m.speedMilli);
    PutNumber(out, m.folderDigest);
    PutNumber(out, m.watch ? 1 : 0);
  }
  void operator()(const WatchStart&) { PutByte(out, static_cast<std::uint8_t>(Type::WatchStart)); }
  void operator()(const RecordBytes& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::RecordBytes));
    PutText(out, m.bytes);
  }
  void operator()(const Through& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Through));
    PutNumber(out, m.nanos);
    PutNumber(out, m.speedMilli);
  }
  void operator()(const Watching& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Watching));
    PutNumber(out, m.count);
  }
  void operator()(const File& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::File));
    PutText(out, m.path);
    // Bit 0 marks a directory, bit 1 one that is not writable: a writable file gives 0, a
    // read-only directory 3.
    PutNumber(out, (m.dir ? 1 : 0) + (m.writable ? 0 : 2));
    PutNumber(out, m.size);
  }
  void operator()(const FileBytes& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::FileBytes));
    PutText(out, m.bytes);
  }
  void operator()(const Start& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Start));
    PutNumber(out, m.stepMicros);
    PutNumber(out, m.delaySteps);
    PutNumber(out, m.speedMilli);
    PutNumber(out, m.speedBy);
  }
  void operator()(const Keys& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Keys));
    PutNumber(out, m.through);
    // Sent as a distance back from `through`, so `at` must not be above it: the unsigned
    // difference would wrap. With through 120 and at 118, 2 is sent.
    PutNumber(out, m.through - m.at);
    PutNumber(out, m.inputs.size());
    for (const StepInput& s : m.inputs) {
      // With through 120, an entry for step 117 that is pasted and first gives 3 * 8 + 1 + 2 = 27.
      // No step may lie beyond `through`.
      PutNumber(out, (m.through - s.step) * EntryFlags + (s.pasted ? Pasted : 0) + (s.first ? First : 0) +
                         (s.speedMilli != 0 ? Speed : 0));
      // A speed entry carries its speed in place of the input, which is not sent; the reader
      // refuses one that is also pasted.
      if (s.speedMilli != 0) {
        PutNumber(out, s.speedMilli);
      } else {
        WriteInput(out, s.input);
      }
    }
  }
  void operator()(const Digest& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Digest));
    PutNumber(out, m.step);
    PutNumber(out, m.digest);
  }
  void operator()(const Ping& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Ping));
    PutNumber(out, m.stamp);
    PutNumber(out, m.delaySteps);
  }
  void operator()(const Pong& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Pong));
    PutNumber(out, m.stamp);
  }
  void operator()(const Bye& m) {
    PutByte(out, static_cast<std::uint8_t>(Type::Bye));
    PutByte(out, static_cast<std::uint8_t>(m.why));
    PutText(out, m.text);
  }
};

// Refuses a number above 32 bits instead of cutting it short, and leaves `v` as it was on failure.
bool Small(Reader& r, std::uint32_t& v) {
  std::uint64_t n = 0;
  if (!r.Number(n) || n > 0xFFFFFFFFu) return false;
  v = static_cast<std::uint32_t>(n);
  return true;
}

// Gives nothing for a malformed body. The reads sit inside || chains, which run left to right and
// stop at the first failure, so the order of the conditions is the order of the fields on the
// wire.
std::optional<Message> ReadBody(std::string_view body) {
  Reader r(body);
  std::uint8_t type = 0;
  if (!r.Byte(type)) return std::nullopt;
  std::optional<Message> result;
  switch (static_cast<Type>(type)) {
    case Type::Hello: {
      Hello m;
      std::uint64_t argc = 0, role = 0;
      if (!r.Text(m.name, MaxText) || m.name != Name || !Small(r, m.version)) return std::nullopt;
      // Another version's Hello says no more than that it is one: the
      // greeting then says so, whatever its fields.
      if (m.version != Version) return m;
      // The count is checked before the resize below, so a huge one cannot ask for that much
      // memory.
      if (!r.Text(m.program, MaxText) || !r.Text(m.programsVersion, MaxText) || !r.Number(argc) || argc > MaxArgs) {
        return std::nullopt;
      }
      m.args.resize(argc);
      for (std::string& a : m.args) {
        if (!r.Text(a, MaxText)) return std::nullopt;
      }
      // A speed of 0 is accepted here, unlike in Start and Through.
      if (!r.Text(m.code, MaxText) || !Small(r, m.speedMilli) || (m.speedMilli != 0 && !SpeedOk(m.speedMilli)) ||
          !r.Number(m.folderDigest) || !r.Number(role) || role > 1) {
        return std::nullopt;
      }
      m.watch = role == 1;
      result = m;
      break;
    }
    case Type::WatchStart:
      result = WatchStart{};
      break;
    case Type::RecordBytes: {
      RecordBytes m;
      if (!r.Text(m.bytes, FileBytesAtOnce)) return std::nullopt;
      result = m;
      break;
    }
    case Type::Through: {
      Through m;
      if (!r.Number(m.nanos) || !Small(r, m.speedMilli) || !SpeedOk(m.speedMilli)) return std::nullopt;
      result = m;
      break;
    }
    case Type::Watching: {
      Watching m;
      if (!Small(r, m.count)) return std::nullopt;
      result = m;
      break;
    }
    case Type::File: {
      File m;
      std::uint64_t flags = 0;
      if (!r.Text(m.path, MaxText) || !r.Number(flags) || flags > 3 || !r.Number(m.size)) return std::nullopt;
      m.dir = (flags & 1) != 0;
      m.writable = (flags & 2) == 0;
      result = m;
      break;
    }
    case Type::FileBytes: {
      FileBytes m;
      if (!r.Text(m.bytes, FileBytesAtOnce)) return std::nullopt;
      result = m;
      break;
    }
    case Type::Start: {
      Start m;
      if (!Small(r, m.stepMicros) || !Small(r, m.delaySteps) || m.stepMicros == 0 || !Small(r, m.speedMilli) ||
          !SpeedOk(m.speedMilli) || !Small(r, m.speedBy) || m.speedBy > 2) {
        return std::nullopt;
      }
      result = m;
      break;
    }
    case Type::Keys: {
      Keys m;
      std::uint64_t count = 0, back = 0;
      // Checking `back` against `through` keeps the subtraction below from wrapping.
      if (!r.Number(m.through) || !r.Number(back) || back > m.through || !r.Number(count) || count > MaxInputs) {
        return std::nullopt;
      }
      m.at = m.through - back;
      std::uint64_t previous = 0;
      for (std::uint64_t i = 0; i < count; ++i) {
        StepInput s;
        std::uint64_t back = 0;
        // The quotient is the distance back in steps; one greater than `through` would put the
        // step below zero.
        if (!r.Number(back) || back / EntryFlags > m.through || (back % EntryFlags & ~(Pasted | First | Speed)) != 0) {
          return std::nullopt;
        }
        if ((back & Speed) != 0) {
          if ((back & Pasted) != 0 || !Small(r, s.speedMilli) || !SpeedOk(s.speedMilli)) return std::nullopt;
        } else if (!ReadInput(r, s.input)) {
          return std::nullopt;
        }
        s.pasted = (back & Pasted) != 0;
        s.first = (back & First) != 0;
        // The reverse of the packing: 27 with through 120 gives 120 - 27 / 8 = 117.
        s.step = m.through - back / EntryFlags;
        // Steps may repeat but not go down, so several entries can share one step.
        if (i > 0 && s.step < previous) return std::nullopt;
        previous = s.step;
        m.inputs.push_back(s);
      }
      result = m;
      break;
    }
    case Type::Digest: {
      Digest m;
      if (!r.Number(m.step) || !r.Number(m.digest)) return std::nullopt;
      result = m;
      break;
    }
    case Type::Ping: {
      Ping m;
      if (!r.Number(m.stamp) || !Small(r, m.delaySteps)) return std::nullopt;
      result = m;
      break;
    }
    case Type::Pong: {
      Pong m;
      if (!r.Number(m.stamp)) return std::nullopt;
      result = m;
      break;
    }
    case Type::Bye: {
      Bye m;
      std::uint8_t why = 0;
      // Files is the highest reason accepted; one added after it needs this bound moved.
      if (!r.Byte(why) || why < 1 || why > static_cast<std::uint8_t>(Bye::Why::Files) || !r.Text(m.text, MaxText)) {
        return std::nullopt;
      }
      m.why = static_cast<Bye::Why>(why);
      result = m;
      break;
    }
    default:
      return std::nullopt;
  }
  // Each case that reaches here has set `result`, so it can be dereferenced. Bytes left over after
  // the last field make the message invalid.
  const auto* hello = std::get_if<Hello>(&*result);
  if (!r.AtEnd() && (hello == nullptr || hello->version == Version)) return std::nullopt;
  return result;
}

}  // namespace

// The body is written first because its length, which counts the type byte but not itself, goes
// before it.
std::string Encode(const Message& message) {
  BodyWriter body;
  std::visit(body, message);
  std::string out;
  PutNumber(out, body.out.size());
  return out + body.out;
}

// Only stores the bytes. One call may bring several messages or part of one, so Next is to be
// called until it gives nothing.
void Decoder::Feed(std::string_view bytes) {
  if (Failed()) return;
  buffer_.append(bytes);
}

// Before the greeting, a stranger's bytes; after it, a message beyond what
// any machine of a match sends.
std::string Decoder::TooLong() const {
  if (!greeted_) return "bytes that are not the match protocol";
  return "a message longer than the " + std::to_string(MaxMessage) + " bytes of the match protocol";
}

// Nothing returned means either that more bytes are needed or that the stream has failed; Failed()
// tells which. `at_` moves only past a whole message, so an incomplete one is read again from its
// length.
std::optional<Message> Decoder::Next() {
  if (Failed()) return std::nullopt;
  Reader r(std::string_view(buffer_).substr(at_));
  std::uint64_t size = 0;
  // With one or two bytes waiting, an unreadable length may just be incomplete, and Next waits for
  // more.
  if (!r.Number(size)) {
    // A length longer than any we send is not ours, whole or not.
    if (buffer_.size() - at_ >= 3) error_ = TooLong();
    return std::nullopt;
  }
  // A body has at least its type byte, so a length of 0 cannot be a message.
  if (size == 0) {
    error_ = "bytes that are not the match protocol";
    return std::nullopt;
  }
  if (size > MaxMessage) {
    // Before the greeting, a stranger's bytes; after it, a peer's message
    // beyond what any machine of a match sends.
    error_ = TooLong();
    return std::nullopt;
  }
  // Until a first message is accepted, whatever part of the body has come is compared with the
  // start of a Hello, so other bytes are refused at once instead of after the whole length they
  // claim.
  if (!greeted_) {
    std::string start;
    PutByte(start, static_cast<std::uint8_t>(Type::Hello));
    PutText(start, Name);
    std::string_view have = std::string_view(buffer_).substr(at_ + r.Offset(), std::min<std::size_t>(r.Left(), start.size()));
    // A Bye may come in place of the Hello, so a side that declines can still say why.
    bool bye = !have.empty() && have[0] == static_cast<char>(Type::Bye);
    if (!bye && have != std::string_view(start).substr(0, have.size())) {
      error_ = "bytes that are not the match protocol";
      return std::nullopt;
    }
  }
  if (r.Left() < size) return std::nullopt;
  // The view ends at `size`, so a body cannot read into the message after it.
  std::optional<Message> m = ReadBody(std::string_view(buffer_).substr(at_ + r.Offset(), size));
  if (!m) {
    error_ = "bytes that are not the match protocol";
    return std::nullopt;
  }
  greeted_ = true;
  at_ += r.Offset() + size;
  // Used bytes are dropped in bulk, not after each message, which would move the rest of the
  // buffer every time. `r` looks into the buffer and must not be used after the erase.
  if (at_ > 65536) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  return m;
}

}  // namespace pc::session::protocol
