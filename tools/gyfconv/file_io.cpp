#include "tools/gyfconv/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file_replacement.h"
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

// A new name takes a file made without one by a single link: no hidden name
// and no rename, which is half the work a folder's lock serializes when a
// batch writes thousands of files into it. False (nothing made) where the
// file system makes no unnamed files or the name was taken meanwhile.
bool LinkNewFile(int dir, const std::string& name, std::span<const Byte> bytes, const std::string& failed) {
  const pc::dos::UniqueFd file(::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  if (!file.valid()) return false;
  WriteAll(file.get(), bytes, failed);
  const std::string link = "/proc/self/fd/" + std::to_string(file.get());
  if (::linkat(AT_FDCWD, link.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST || errno == ENOENT || errno == EOPNOTSUPP) return false;
  Fail(failed);
}

std::optional<FileId> IdOf(const std::string& path, int standardFd) {
  struct stat info{};
  const int result = path == "-" ? ::fstat(standardFd, &info) : ::stat(path.c_str(), &info);
  if (result != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

}  // namespace

std::optional<FileId> InputFileId(const std::string& path) { return IdOf(path, 0); }
std::optional<FileId> OutputFileId(const std::string& path) { return IdOf(path, 1); }

std::vector<Byte> ReadInputFile(const std::string& path) {
  const bool stdinput = path == "-";
  const int fd = stdinput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open it");
  const pc::dos::UniqueFd guard(stdinput ? -1 : fd);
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

void WriteOutputFile(const std::string& path, std::span<const Byte> bytes, bool force) {
  if (path == "-") {
    WriteAll(1, bytes, "cannot write to the standard output");
    return;
  }
  const std::string failed = "cannot write " + path;
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists) {
    // A link that leads nowhere (or round in a loop) would be replaced by a
    // regular file: refused, as cp refuses it.
    const int why = errno;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      throw FileError(failed + ": " + (why == ENOENT ? "not writing through dangling symlink" : std::strerror(why)));
    }
  }
  if (exists && S_ISDIR(old.st_mode)) throw FileError(path + " is a folder");
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a pipe (/dev/stdout, a shell's >(...)) cannot be replaced:
    // it takes the bytes as they come.
    const pc::dos::UniqueFd out(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!out.valid()) Fail(failed);
    WriteAll(out.get(), bytes, failed);
    return;
  }
  // A replacement takes the folder's permission, not the file's: without
  // this a file kept read-only would be replaced as if it were not.
  if (exists && !force && ::access(path.c_str(), W_OK) != 0 && errno == EACCES) {
    throw FileError(failed + ": it is read-only (--force replaces it)");
  }
  // Through a link, the file it leads to is replaced and the link kept.
  std::error_code ec;
  const std::filesystem::path target = exists ? std::filesystem::canonical(path, ec) : std::filesystem::path(path);
  if (ec) throw FileError(failed + ": " + ec.message());
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  pc::dos::UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) Fail(failed);
  if (!exists && LinkNewFile(dir.get(), target.filename().string(), bytes, failed)) return;
  pc::dos::FileReplacement file;
  if (!file.Begin(std::move(dir), target.filename().string(), exists ? &old : nullptr)) Fail(failed);
  WriteAll(file.fd(), bytes, failed);
  // Not flushed to disk one by one: a batch writes thousands, and a flush
  // each would cost more than the conversions.
  if (!file.Commit(false)) Fail(failed);
}

}  // namespace gyfconv
