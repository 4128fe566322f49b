// Files of bytes on host descriptors, with the original runtime's I/O check.
//
// Bytes are buffered behind each descriptor so that a picture file of 4000
// single-byte reads or writes costs a few system calls; a write that fails is
// still reported, when its buffer is written out, at the latest by Close.
//
// Rewrite of an existing file, or of a new name, writes a new file beside it
// (FileReplacement) that takes the name at Close, once all of it is written
// and on disk; a write that failed, or a run stopped from outside, leaves the
// old file as it was. What a program that ends by itself (Halt, a run-time
// error) leaves open is flushed and closed, so a file holds what was written
// before a run-time error, as on DOS, unless a write to it failed. A
// character device (a name inside the tree that is one) is written in place.
//
// Only files that can be read to their end are opened: a FIFO, a socket or
// anything else that is neither a regular file nor a character device is
// refused with code 5 at once, never waited for.
//
// The empty name is the standard input or output stream. Where the run's
// standard input is the console (MachineConfig), reading it takes lines typed on the
// PC's keyboard, as DOS's console device does (console::ReadStandardLine:
// Enter ends a line, Ctrl+Z the file). Otherwise it is read as it is (a
// file, a pipe); a read that has to wait for a pipe or a device waits
// through the host, so that a run stopped meanwhile ends.
//
// DOS's view of a file's attributes: a regular file without any write
// permission bit is read-only, and opening it (which always asks for write
// access as well) is refused with code 5, whoever runs the program, root
// included.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "platform/crt_internal.h"
#include "platform/dos_names.h"
#include "platform/file_replacement.h"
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
  // After Rewrite: the new file that takes the name at Close. A failed write
  // drops it.
  dos::FileReplacement replacement;
  bool mayWait = false;  // not a regular file: a read may have to wait for its bytes
  bool console = false;  // the standard input, where it is the console: typed lines
  bool consoleEnded = false;  // Ctrl+Z ended the line in the buffer: the next read finds the end
  bool writeFailed = false;
  bool changed = false;  // made afresh or written to: the host hears of it at Close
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
    case ENOSPC:
    case EDQUOT: return DiskWriteError;
    case EXDEV: return AccessDenied;  // a link out of the current directory tree
    default: return AccessDenied;     // EACCES, EPERM, EROFS, EISDIR, ...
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
  if (error != 0) ch.writeFailed = true;
  return error;
}

// Gives back the bytes read ahead, so that writing goes on where the program
// stopped reading.
void DropReadAhead(Channel& ch) {
  if (ch.pos < ch.len) lseek(ch.fd, -static_cast<off_t>(ch.len - ch.pos), SEEK_CUR);
  ch.len = ch.pos = 0;
  ch.mode = Channel::Mode::Idle;
}

// Ends a channel's use of its descriptor: a new file takes its name when
// `commit` and no write to it failed; 0, or the error code of a failing
// final write or of a new file that does not take its name.
Byte Release(Channel& ch, bool commit) {
  Byte error = ch.mode == Channel::Mode::Writing ? Flush(ch) : 0;
  if (ch.replacement.active()) {
    if (commit && !ch.writeFailed) {
      if (!ch.replacement.Commit() && error == 0) error = DiskWriteError;
    } else {
      // An earlier write failed: the program may have let it go by, but the
      // file it wrote is not saved.
      if (commit && error == 0) error = DiskWriteError;
      ch.replacement.Discard();
    }
  } else if (ch.owned) {
    if (::close(ch.fd) != 0 && errno != EINTR && error == 0) error = DiskWriteError;
  }
  return error;
}

// Closes the file's channel; 0, or the error code of a failing final write.
Byte CloseChannel(ByteFile& f) {
  Files& files = TheFiles();
  auto found = files.open.find(f.Handle);
  f.Handle = -1;
  if (found == files.open.end()) return 0;
  Channel& ch = found->second;
  Byte error = Release(ch, true);
  const bool changed = ch.owned && ch.changed;
  if (ch.owned) files.open.erase(found);
  if (changed && !TheMachine().host().FilesChanged() && error == 0) error = DiskWriteError;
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
    Channel& ch = it->second;
    ch.fd = fd;
    ch.owned = false;
    ch.readable = fd == STDIN_FILENO;
    ch.writable = fd == STDOUT_FILENO;
    ch.console = ch.readable && TheMachine().config().consoleInput;
    struct stat st {};
    ch.mayWait = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  }
  f.Handle = fd;
  f.IsStd = true;
}

bool Readable(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode); }
bool ReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// Opens an existing file for reading and writing; the descriptor, or -1 with
// the DOS code in `code`.
int OpenExisting(const dos::DirTree& tree, const std::string& path, Byte& code) {
  // Not blocking in the open: a FIFO is refused below, not waited for.
  int fd = tree.Open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    code = OpenErrorCode(errno, false);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !Readable(st) || ReadOnly(st)) {
    ::close(fd);
    code = AccessDenied;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Starts writing the file `path` afresh: a new file beside the old one, or a
// character device in place. The descriptor, or -1 with the DOS code in `code`.
int OpenFresh(const dos::DirTree& tree, const std::string& path, Channel& ch, Byte& code) {
  dos::DirTree::Place place;
  if (!tree.Locate(path, place)) {
    code = OpenErrorCode(errno, true);
    return -1;
  }
  struct stat st {};
  const bool exists = fstatat(place.dir.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    code = OpenErrorCode(errno, true);
    return -1;
  }
  if (exists) {
    if (!Readable(st) || ReadOnly(st)) {
      code = AccessDenied;
      return -1;
    }
    // Replacing asks what emptying the file would have: write access to it.
    int fd = ::openat(place.dir.get(), place.name.c_str(),
                      O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      code = OpenErrorCode(errno, true);
      return -1;
    }
    if (S_ISCHR(st.st_mode)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    ::close(fd);
  }
  if (!ch.replacement.Begin(std::move(place.dir), std::move(place.name), exists ? &st : nullptr)) {
    code = OpenErrorCode(errno, true);
    return -1;
  }
  return ch.replacement.fd();
}

void Open(ByteFile& f, bool creating, const pc::CallSite& where) {
  if (!Begin(where)) return;
  if (f.Handle >= 0) {
    // Opening an open file closes it first.
    if (Byte error = CloseChannel(f)) return Fail(error, where);
  }
  f.IsStd = false;
  if (f.Name.empty()) return OpenStandard(f, creating ? STDOUT_FILENO : STDIN_FILENO);

  dos::DirTree tree;
  dos::HostName name = dos::ResolveDosName(f.Name, tree);
  if (name.error != 0) return Fail(static_cast<Byte>(name.error), where);
  Files& files = TheFiles();
  std::size_t owned = 0;
  for (const auto& [fd, ch] : files.open) owned += ch.owned ? 1 : 0;
  if (owned >= MaxOpenFiles) return Fail(TooManyOpenFiles, where);

  Channel fresh;
  Byte code = 0;
  int fd = creating ? OpenFresh(tree, name.path, fresh, code) : OpenExisting(tree, name.path, code);
  if (fd < 0) return Fail(code, where);
  Channel& ch = files.open[fd];
  ch = std::move(fresh);
  ch.fd = fd;
  ch.changed = creating;
  struct stat st {};
  ch.mayWait = !creating && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
  f.Handle = fd;
}

// Fills the buffer with what the next read of the file gives; the bytes
// got, 0 at the end of the file or on an error.
std::size_t Fill(Channel& ch) {
  if (ch.console) {
    // A line typed at the console, with its CR LF; one that Ctrl+Z ended
    // has none, and the read after it finds the end of the file.
    if (ch.consoleEnded) {
      ch.consoleEnded = false;
      return 0;
    }
    struct Reading {
      Reading() { TheMachine().host().ReadingConsole(true); }
      ~Reading() { TheMachine().host().ReadingConsole(false); }
      Reading(const Reading&) = delete;
      Reading& operator=(const Reading&) = delete;
    } reading;
    std::string line;
    const bool entered = console::ReadStandardLine(line);
    if (entered) line += "\r\n";
    ch.consoleEnded = !entered && !line.empty();
    std::copy(line.begin(), line.end(), ch.buffer.begin());
    return line.size();
  }
  for (;;) {
    // A pipe or a device waits through the host, which ends the run if it
    // is stopped meanwhile.
    if (ch.mayWait) TheMachine().host().WaitReadable(ch.fd);
    ssize_t n = ::read(ch.fd, ch.buffer.data(), ch.buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

}  // namespace

void ResetFiles() {
  ShutdownFiles(false);
  Files& files = TheFiles();
  files.check = true;
  files.result = 0;
  // A file size limit is a full disk to a DOS program (code 101), not the
  // end of the process and of what the program holds.
  ::signal(SIGXFSZ, SIG_IGN);
}

void ShutdownFiles(bool programEnded) {
  Files& files = TheFiles();
  bool changed = false;
  for (auto& [fd, ch] : files.open) {
    Release(ch, programEnded);
    changed = changed || (ch.owned && ch.changed);
  }
  files.open.clear();
  if (changed && TheMachine().Running()) TheMachine().host().FilesChanged();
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
    ch->pos = ch->len = 0;
    std::size_t n = rt::Fill(*ch);
    if (n == 0) return rt::Fail(rt::DiskReadError, where);
    ch->len = n;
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
  ch->changed = true;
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
