// Files of bytes on host descriptors, with the original runtime's I/O check.
//
// Bytes are buffered behind each descriptor so that a picture file of 4000
// single-byte reads or writes costs a few system calls; a write that fails is
// still reported, when its buffer is written out, at the latest by Close.
// What a program leaves open is flushed and closed when its run ends, so a
// file holds what was written before a run-time error, as on DOS.
//
// DOS's view of a file's attributes: a regular file without any write
// permission bit is read-only, and opening it (which always asks for write
// access as well) is refused with code 5, whoever runs the program, root
// included.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/runtime_parts.h"

namespace pc::runtime {
namespace {

constexpr std::size_t BufferSize = 4096;
// DOS gives a program 20 handles, five of them taken by the standard devices.
constexpr std::size_t MaxOpenFiles = 15;

// DOS and runtime error codes.
constexpr Byte TooManyOpenFiles = 4;
constexpr Byte AccessDenied = 5;
constexpr Byte DiskReadError = 100;
constexpr Byte DiskWriteError = 101;
constexpr Byte FileNotOpen = 103;
constexpr Byte NotOpenForInput = 104;
constexpr Byte NotOpenForOutput = 105;

struct Channel {
  int fd = -1;
  bool owned = true;  // closed by Close; the standard streams stay open
  bool readable = true;
  bool writable = true;
  enum class Mode : std::uint8_t { Idle, Reading, Writing } mode = Mode::Idle;
  std::vector<Byte> buffer = std::vector<Byte>(BufferSize);
  std::size_t pos = 0;  // next byte to hand out (reading)
  std::size_t len = 0;  // bytes held
};

struct Files {
  std::map<int, Channel> open;  // by descriptor
  bool check = true;
  Word result = 0;  // the pending error for IOResult
};

Files& TheFiles() {
  static Files files;
  return files;
}

Byte OpenErrorCode(int err, bool creating) {
  switch (err) {
    case ENOENT: return creating ? dos::PathNotFound : dos::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos::PathNotFound;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    default: return AccessDenied;  // EACCES, EPERM, EROFS, EISDIR, ...
  }
}

// Writes out the buffered bytes; 0, or the error code.
Byte Flush(Channel& ch) {
  std::size_t done = 0;
  Byte error = 0;
  while (done < ch.len) {
    ssize_t n = ::write(ch.fd, ch.buffer.data() + done, ch.len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = DiskWriteError;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ch.len = ch.pos = 0;
  ch.mode = Channel::Mode::Idle;
  return error;
}

// Gives back the bytes read ahead, so that writing goes on where the program
// stopped reading.
void DropReadAhead(Channel& ch) {
  if (ch.pos < ch.len) lseek(ch.fd, -static_cast<off_t>(ch.len - ch.pos), SEEK_CUR);
  ch.len = ch.pos = 0;
  ch.mode = Channel::Mode::Idle;
}

// Closes the file's channel; 0, or the error code of a failing final write.
Byte CloseChannel(ByteFile& f) {
  Files& files = TheFiles();
  auto found = files.open.find(f.Handle);
  f.Handle = -1;
  if (found == files.open.end()) return 0;
  Channel& ch = found->second;
  Byte error = ch.mode == Channel::Mode::Writing ? Flush(ch) : 0;
  if (ch.owned) {
    if (::close(ch.fd) != 0 && errno != EINTR && error == 0) error = DiskWriteError;
    files.open.erase(found);
  }
  return error;
}

Channel* ChannelOf(const ByteFile& f) {
  if (f.Handle < 0) return nullptr;
  auto found = TheFiles().open.find(f.Handle);
  return found == TheFiles().open.end() ? nullptr : &found->second;
}

// Every file operation starts here. False when an earlier error still waits
// for IOResult: the operation then does nothing (and with the check on, the
// waiting error ends the program).
bool Begin(const pc::CallSite& where) {
  TheMachine().NoteActivity();
  Files& files = TheFiles();
  if (files.result == 0) return true;
  if (files.check) {
    Word code = files.result;
    files.result = 0;
    RunError(static_cast<Byte>(code), where);
  }
  return false;
}

void Fail(Byte code, const pc::CallSite& where) {
  Files& files = TheFiles();
  if (files.check) RunError(code, where);
  files.result = code;
}

// The standard stream `fd`, shared by every file assigned the empty name.
void OpenStandard(ByteFile& f, int fd) {
  Files& files = TheFiles();
  auto [it, fresh] = files.open.try_emplace(fd);
  if (fresh) {
    it->second.fd = fd;
    it->second.owned = false;
    it->second.readable = fd == STDIN_FILENO;
    it->second.writable = fd == STDOUT_FILENO;
  }
  f.Handle = fd;
  f.IsStd = true;
}

void Open(ByteFile& f, bool creating, const pc::CallSite& where) {
  if (!Begin(where)) return;
  if (f.Handle >= 0) {
    // Opening an open file closes it first.
    if (Byte error = CloseChannel(f)) return Fail(error, where);
  }
  f.IsStd = false;
  if (f.Name.empty()) return OpenStandard(f, creating ? STDOUT_FILENO : STDIN_FILENO);

  dos::HostName name = dos::ResolveDosName(f.Name);
  if (name.error != 0) return Fail(static_cast<Byte>(name.error), where);
  struct stat st {};
  if (stat(name.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
    return Fail(AccessDenied, where);
  }
  Files& files = TheFiles();
  std::size_t owned = 0;
  for (const auto& [fd, ch] : files.open) owned += ch.owned ? 1 : 0;
  if (owned >= MaxOpenFiles) return Fail(TooManyOpenFiles, where);

  int flags = O_RDWR | O_CLOEXEC | (creating ? O_CREAT | O_TRUNC : 0);
  int fd = ::open(name.path.c_str(), flags, 0666);
  if (fd < 0) return Fail(OpenErrorCode(errno, creating), where);
  Channel& ch = files.open[fd];
  ch = Channel{};
  ch.fd = fd;
  f.Handle = fd;
}

}  // namespace

void ResetFiles() {
  ShutdownFiles();
  Files& files = TheFiles();
  files.check = true;
  files.result = 0;
}

void ShutdownFiles() {
  Files& files = TheFiles();
  for (auto& [fd, ch] : files.open) {
    if (ch.mode == Channel::Mode::Writing) Flush(ch);
    if (ch.owned) ::close(ch.fd);
  }
  files.open.clear();
}

}  // namespace pc::runtime

namespace rt = pc::runtime;

void Assign(ByteFile& f, std::string_view name) {
  pc::TheMachine().NoteActivity();
  f.Name = std::string(name);
}

void Rewrite(ByteFile& f, pc::CallSite where) { rt::Open(f, true, where); }

void Reset(ByteFile& f, pc::CallSite where) { rt::Open(f, false, where); }

void Read(ByteFile& f, Byte& b, pc::CallSite where) {
  if (!rt::Begin(where)) return;
  rt::Channel* ch = rt::ChannelOf(f);
  if (ch == nullptr) return rt::Fail(rt::FileNotOpen, where);
  if (!ch->readable) return rt::Fail(rt::NotOpenForInput, where);
  if (ch->mode == rt::Channel::Mode::Writing) {
    if (Byte error = rt::Flush(*ch)) return rt::Fail(error, where);
  }
  ch->mode = rt::Channel::Mode::Reading;
  if (ch->pos == ch->len) {
    ssize_t n;
    do {
      n = ::read(ch->fd, ch->buffer.data(), ch->buffer.size());
    } while (n < 0 && errno == EINTR);
    ch->pos = ch->len = 0;
    if (n <= 0) return rt::Fail(rt::DiskReadError, where);
    ch->len = static_cast<std::size_t>(n);
  }
  b = ch->buffer[ch->pos++];
}

void Write(ByteFile& f, Byte b, pc::CallSite where) {
  if (!rt::Begin(where)) return;
  rt::Channel* ch = rt::ChannelOf(f);
  if (ch == nullptr) return rt::Fail(rt::FileNotOpen, where);
  if (!ch->writable) return rt::Fail(rt::NotOpenForOutput, where);
  if (ch->mode == rt::Channel::Mode::Reading) rt::DropReadAhead(*ch);
  ch->mode = rt::Channel::Mode::Writing;
  ch->buffer[ch->len++] = b;
  if (ch->len == ch->buffer.size()) {
    if (Byte error = rt::Flush(*ch)) return rt::Fail(error, where);
  }
}

void Close(ByteFile& f, pc::CallSite where) {
  if (!rt::Begin(where)) return;
  if (rt::ChannelOf(f) == nullptr) return rt::Fail(rt::FileNotOpen, where);
  if (Byte error = rt::CloseChannel(f)) rt::Fail(error, where);
}

void SetIOCheck(bool on) { rt::TheFiles().check = on; }

bool IOCheck() { return rt::TheFiles().check; }

Word IOResult() {
  Word code = rt::TheFiles().result;
  rt::TheFiles().result = 0;
  return code;
}
