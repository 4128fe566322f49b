#include "platform/file_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace pc::dos {
namespace {

constexpr int NameAttempts = 100;

bool g_useUnnamed = true;

// ".NAME.~" and six random letters or digits: a file being written under a
// name of its own.
std::string HiddenName(const std::string& name) {
  static const char symbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string hidden = "." + name + ".~";
  for (int i = 0; i < 6; ++i) hidden += symbols[random() % (sizeof symbols - 1)];
  return hidden;
}

// ".NAME.~new": the name a finished file has for the moment before it takes
// the name. Always the same, so that what a save killed in that moment left
// there is what the next save of the name clears away.
std::string CommitName(const std::string& name) { return "." + name + ".~new"; }

// A file made without a name gets one through its /proc link (linkat's
// AT_EMPTY_PATH wants a capability that containers often drop).
bool CanNameUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

bool NameUnnamed(int file, int dir, const std::string& hidden) {
  if (::linkat(file, "", dir, hidden.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  std::string link = "/proc/self/fd/" + std::to_string(file);
  return ::linkat(AT_FDCWD, link.c_str(), dir, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Keeps errno across the clean-up after a failure.
class KeepErrno {
 public:
  KeepErrno() : saved_(errno) {}
  ~KeepErrno() { errno = saved_; }
  KeepErrno(const KeepErrno&) = delete;
  KeepErrno& operator=(const KeepErrno&) = delete;

 private:
  int saved_;
};

}  // namespace

bool FileReplacement::Begin(UniqueFd dir, std::string name, const struct stat* old) {
  Discard();
  // A replacement is private until it has the old file's permissions.
  const mode_t mode = old != nullptr ? 0600 : 0666;
  std::string hidden;
  int fd = -1;
  if (g_useUnnamed && CanNameUnnamedFiles()) {
    fd = ::openat(dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    // Without support the file system says EOPNOTSUPP, an old kernel EISDIR.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  for (int attempt = 0; fd < 0 && attempt < NameAttempts; ++attempt) {
    hidden = HiddenName(name);
    fd = ::openat(dir.get(), hidden.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  file_ = UniqueFd(fd);
  if (old != nullptr) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Only the owner may give a file away: the new one stays ours.
    }
    ::fchmod(fd, old->st_mode & 07777);
  }
  dir_ = std::move(dir);
  name_ = std::move(name);
  hiddenName_ = std::move(hidden);
  return true;
}

bool FileReplacement::Commit(bool toDisk) {
  if (!file_.valid()) {
    errno = EBADF;
    return false;
  }
  bool done = !toDisk || ::fsync(file_.get()) == 0;
  for (int attempt = 0; done && hiddenName_.empty(); ++attempt) {
    std::string hidden = CommitName(name_);
    if (NameUnnamed(file_.get(), dir_.get(), hidden)) {
      hiddenName_ = hidden;
    } else if (errno == EEXIST && attempt < 3) {
      ::unlinkat(dir_.get(), hidden.c_str(), 0);  // a whole file of an earlier save
    } else {
      done = false;
    }
  }
  done = done && ::renameat(dir_.get(), hiddenName_.c_str(), dir_.get(), name_.c_str()) == 0;
  if (!done) {
    KeepErrno keep;
    Discard();
    return false;
  }
  hiddenName_.clear();
  if (toDisk) {
    // The rename itself on disk too; the file is in place either way.
    UniqueFd listing(::openat(dir_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.valid()) ::fsync(listing.get());
  }
  Discard();
  return true;
}

void FileReplacement::Discard() {
  if (!hiddenName_.empty() && dir_.valid()) ::unlinkat(dir_.get(), hiddenName_.c_str(), 0);
  hiddenName_.clear();
  file_ = UniqueFd();
  dir_ = UniqueFd();
  name_.clear();
}

void UseUnnamedFiles(bool use) { g_useUnnamed = use; }

}  // namespace pc::dos
