#include "host/film/film_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/film/film_error.h"

namespace pc::film {
namespace {

// Reads errno, so it must follow the failed call with nothing between that could change it.
[[noreturn]] void Fail(const std::string& what) { throw FilmError(what + ": " + std::strerror(errno)); }

// Whether the file can be replaced by a rename over its name: not where its
// attributes keep it (immutable, append only), which the rename would find
// only once the whole film is made. (A file system without attributes has
// none that keep it.)
bool Replaceable(const std::filesystem::path& file) {
  dos::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  int flags = 0;
  if (!fd.valid() || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return true;
  if ((flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0) return true;
  errno = EPERM;
  return false;
}

}  // namespace

FilmFile::FilmFile(const std::string& path, std::function<std::string()> nextName)
    : path_(path), nextName_(std::move(nextName)) {
  const std::string failed = "cannot write " + path;
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw FilmError(path + " is a folder");
  if (exists && !S_ISREG(old.st_mode)) throw FilmError(failed + ": a film needs a file it can seek in");
  // Through a link, the file it leads to is replaced and the link kept.
  std::error_code ec;
  const std::filesystem::path target = exists ? std::filesystem::canonical(path, ec) : std::filesystem::path(path);
  if (ec) throw FilmError(failed + ": " + ec.message());
  if (exists && !Replaceable(target)) Fail(failed);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  dos::UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) Fail(failed);
  if (!file_.Begin(std::move(dir), target.filename().string(), exists ? &old : nullptr)) Fail(failed);
}

void FilmFile::Commit() {
  if (!nextName_) {
    if (!file_.Commit()) Fail("cannot write " + path_);
    return;
  }
  for (int attempt = 0;; ++attempt) {
    if (file_.CommitNew(std::filesystem::path(path_).filename().string())) return;
    if (errno != EEXIST || attempt == 1000) Fail("cannot write " + path_);
    path_ = nextName_();
  }
}

}  // namespace pc::film
