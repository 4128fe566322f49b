#include "tools/gyfconv/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/gyfconv/notes.h"
#include "tools/gyfconv/text_picture.h"

namespace gyfconv {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw FileError(what + ": " + std::strerror(errno)); }

std::string Megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

[[noreturn]] void TooLarge(std::size_t bytes) {
  throw InputError("it is " + (bytes > 0 ? Megabytes(bytes) : "more than " + Megabytes(MaxInputBytes)) +
                   ": gyfconv reads pictures of at most " + Megabytes(MaxInputBytes));
}

// Closes the descriptor unless it was handed on, and removes the temporary
// file unless it was renamed.
struct PendingFile {
  int fd = -1;
  std::string path;
  ~PendingFile() {
    if (fd >= 0) ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
  }
};

mode_t Umask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

void WriteAll(int fd, std::span<const Byte> bytes, const std::string& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(name);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::vector<Byte> ReadInputFile(const std::string& path) {
  const bool stdinput = path == "-";
  const int fd = stdinput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open it");
  PendingFile guard{stdinput ? -1 : fd, ""};
  struct stat info{};
  if (::fstat(fd, &info) != 0) Fail("cannot read it");
  if (S_ISDIR(info.st_mode)) throw FileError("it is a folder");
  if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) > MaxInputBytes) {
    TooLarge(static_cast<std::size_t>(info.st_size));
  }
  std::vector<Byte> bytes;
  Byte chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read it");
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > MaxInputBytes) TooLarge(0);
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

void WriteOutputFile(const std::string& path, std::span<const Byte> bytes) {
  if (path == "-") {
    WriteAll(1, bytes, "cannot write to the standard output");
    return;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  PendingFile temp;
  std::string pattern = dir + "." + base + ".XXXXXX";
  temp.fd = ::mkstemp(pattern.data());
  if (temp.fd < 0) Fail("cannot write " + path);
  temp.path = pattern;
  // mkstemp makes the file for its owner alone; a converted picture is an
  // ordinary file, readable as the umask allows.
  if (::fchmod(temp.fd, 0666 & ~Umask()) != 0) Fail("cannot write " + path);
  WriteAll(temp.fd, bytes, "cannot write " + path);
  const int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) Fail("cannot write " + path);
  if (::rename(temp.path.c_str(), path.c_str()) != 0) Fail("cannot write " + path);
  temp.path.clear();
}

}  // namespace gyfconv
