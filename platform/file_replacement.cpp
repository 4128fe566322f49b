#include "platform/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace pc::dos {
namespace {

constexpr int NameAttempts = 100;
// How much of the name a hidden name keeps: enough to tell whose it is, and
// short enough that the hidden name fits wherever the name itself does.
constexpr std::size_t PrefixBytes = 32;
constexpr std::size_t RandomLetters = 6;
constexpr std::size_t CheckDigits = 12;
constexpr std::string_view Tag = ".~save-";  // between the prefix and the random letters

bool g_useUnnamed = true;
std::function<void(SaveStep)> g_stepHook;

void Report(SaveStep step) {
  if (g_stepHook) g_stepHook(step);
}

bool RandomLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The first bytes of `name`, cut on a whole UTF-8 character.
std::string_view Prefix(std::string_view name) {
  std::size_t cut = std::min(name.size(), PrefixBytes);
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

// The check a hidden name ends with: 48 bits of a hash (FNV-1a) of the whole
// name it saves and its random letters, as hexadecimal digits. A file that
// merely looks like a hidden name, or is one of another name that shares
// the prefix, does not have it.
std::string Check(std::string_view name, std::string_view letters) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  auto mix = [&](std::string_view bytes) {
    for (char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3u;
    }
    hash ^= 0xFF;  // the end of a part: "ab" "c" differs from "a" "bc"
    hash *= 0x100000001b3u;
  };
  mix("pc file replacement");
  mix(name);
  mix(letters);
  static const char digits[] = "0123456789abcdef";
  std::string check(CheckDigits, '0');
  for (std::size_t i = 0; i < CheckDigits; ++i) check[i] = digits[(hash >> (4 * i)) & 0xF];
  return check;
}

// ".PREFIX.~save-", six random letters or digits, "-" and their check.
std::string HiddenName(const std::string& name) {
  static const char symbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded afresh in a forked child, which would otherwise draw the names
  // its parent draws.
  thread_local std::mt19937 random;
  thread_local pid_t seededIn = 0;
  if (seededIn != ::getpid()) {
    seededIn = ::getpid();
    random.seed(std::random_device{}());
  }
  std::string letters;
  for (std::size_t i = 0; i < RandomLetters; ++i) letters += symbols[random() % (sizeof symbols - 1)];
  std::string hidden = ".";
  hidden.append(Prefix(name)).append(Tag).append(letters).append("-").append(Check(name, letters));
  return hidden;
}

// Whether `entry` is shaped as some save's hidden name (what a listing of
// the folder keeps to look at closer).
bool HiddenShape(std::string_view entry) {
  const std::size_t tail = Tag.size() + RandomLetters + 1 + CheckDigits;
  if (entry.size() < 1 + tail || entry[0] != '.') return false;
  std::string_view end = entry.substr(entry.size() - tail);
  if (end.substr(0, Tag.size()) != Tag || end[Tag.size() + RandomLetters] != '-') return false;
  for (char c : end.substr(Tag.size(), RandomLetters)) {
    if (!RandomLetter(c)) return false;
  }
  for (char c : end.substr(Tag.size() + RandomLetters + 1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The hidden names this process's saves hold or are about to make: never
// cleared, even where the file system's locks are no locks at all (the
// browser's, where every lock is granted).
class LiveNames {
 public:
  void Add(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    names_.insert(name);
  }
  void Remove(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    names_.erase(name);
  }
  bool Has(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex_);
    return names_.count(name) != 0;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> names_;
};

LiveNames& Live() {
  static LiveNames live;
  return live;
}

// The names in `dir` shaped as hidden names.
std::vector<std::string> ListHiddenShapes(int dir) {
  std::vector<std::string> found;
  UniqueFd listing(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return found;
  DIR* entries = ::fdopendir(listing.get());
  if (entries == nullptr) return found;
  listing.release();
  while (const dirent* e = ::readdir(entries)) {
    if (HiddenShape(e->d_name)) found.emplace_back(e->d_name);
  }
  ::closedir(entries);
  return found;
}

// For the saves that do not clear at every commit: each folder is listed
// once in a run, and each commit clears what of that listing is its own
// name's.
class ListedFolders {
 public:
  // The hidden names of a save of `name` found in `dir`'s listing (made at
  // the first call for the folder), taken out of it.
  std::vector<std::string> Take(int dir, const std::string& name) {
    struct stat st {};
    if (::fstat(dir, &st) != 0) return {};
    std::lock_guard<std::mutex> hold(mutex_);
    auto [at, first] = folders_.try_emplace({st.st_dev, st.st_ino});
    if (first) at->second = ListHiddenShapes(dir);
    std::vector<std::string> mine;
    std::vector<std::string>& listed = at->second;
    for (auto e = listed.begin(); e != listed.end();) {
      if (IsHiddenSaveName(*e, name)) {
        mine.push_back(std::move(*e));
        e = listed.erase(e);
      } else {
        ++e;
      }
    }
    return mine;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> folders_;
};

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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `dir` is still the file `fd` has open.
bool StillNamed(int fd, int dir, const std::string& name) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(open, named);
}

// The lock a save holds on its file while it lives. False only when another
// holds it already; a file system without locks lets the save go on (and
// nothing is ever cleared there: a lock that cannot be taken looks held).
bool TakeLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK;
  }
  return true;
}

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

// Removes `hidden` from `dir` if it is what a killed save left: a regular
// file of ours, with no other name, whose lock nobody holds. It is removed
// while this holds the lock, and only if the name still leads to the file
// locked, so a save that made it a moment ago and lost the race for its
// lock has let it go, and tries another name.
void ClearIfLeft(int dir, const std::string& hidden) {
  if (Live().Has(hidden)) return;
  UniqueFd file(::openat(dir, hidden.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) return;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) return;
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
  if (StillNamed(file.get(), dir, hidden)) ::unlinkat(dir, hidden.c_str(), 0);
}

// Clears what killed saves of `name` left in `dir`; nothing else.
void ClearLeftovers(int dir, const std::string& name, bool everyTime) {
  static ListedFolders listed;
  std::vector<std::string> mine;
  if (everyTime) {
    for (std::string& e : ListHiddenShapes(dir)) {
      if (IsHiddenSaveName(e, name)) mine.push_back(std::move(e));
    }
  } else {
    mine = listed.Take(dir, name);
  }
  for (const std::string& hidden : mine) ClearIfLeft(dir, hidden);
}

}  // namespace

bool IsHiddenSaveName(std::string_view hidden, std::string_view name) {
  if (!HiddenShape(hidden)) return false;
  const std::string_view prefix = Prefix(name);
  const std::size_t lettersAt = 1 + prefix.size() + Tag.size();
  if (hidden.size() != lettersAt + RandomLetters + 1 + CheckDigits || hidden.substr(1, prefix.size()) != prefix) {
    return false;
  }
  return hidden.substr(lettersAt + RandomLetters + 1) == Check(name, hidden.substr(lettersAt, RandomLetters));
}

bool FileReplacement::Begin(UniqueFd dir, std::string name, const struct stat* old) {
  Discard();
  // A replacement is private until it has the old file's permissions.
  const mode_t mode = old != nullptr ? 0600 : 0666;
  std::string hidden;
  UniqueFd file;
  if (g_useUnnamed && CanNameUnnamedFiles()) {
    file = UniqueFd(::openat(dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    // Without support the file system says EOPNOTSUPP, an old kernel EISDIR.
    if (!file.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    // Nobody else can reach a file without a name: the lock is ours at once.
    if (file.valid()) TakeLock(file.get());
  }
  for (int attempt = 0; !file.valid() && attempt < NameAttempts; ++attempt) {
    hidden = HiddenName(name);
    Live().Add(hidden);
    file = UniqueFd(::openat(dir.get(), hidden.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.valid()) {
      const int error = errno;
      Live().Remove(hidden);
      errno = error;
      if (error != EEXIST) return false;
      continue;
    }
    // Another save's clearing may have found it before its lock was taken:
    // that one takes it away.
    if (!TakeLock(file.get()) || !StillNamed(file.get(), dir.get(), hidden)) {
      file = UniqueFd();
      Live().Remove(hidden);
    }
  }
  if (!file.valid()) {
    errno = EEXIST;
    return false;
  }
  if (old != nullptr) {
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(file.get(), old->st_uid, old->st_gid) != 0) {
      // Only the owner may give a file away: the new one stays ours.
    }
    ::fchmod(file.get(), old->st_mode & 07777);
  }
  file_ = std::move(file);
  dir_ = std::move(dir);
  name_ = std::move(name);
  hiddenName_ = std::move(hidden);
  Report(SaveStep::Made);
  return true;
}

bool FileReplacement::Hide() {
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::string hidden = HiddenName(name_);
    Live().Add(hidden);
    if (NameUnnamed(file_.get(), dir_.get(), hidden)) {
      hiddenName_ = std::move(hidden);
      return true;
    }
    const int error = errno;
    Live().Remove(hidden);
    errno = error;
    if (error != EEXIST) return false;
  }
  return false;
}

bool FileReplacement::Commit(bool toDisk) { return Place(name_, true, toDisk); }

bool FileReplacement::CommitNew(const std::string& name, bool toDisk) { return Place(name, false, toDisk); }

// Takes `name` without replacing a file there: in one step where the file
// system can; else by a second name, which fails where the name is taken,
// and the hidden one dropped.
bool FileReplacement::TakeNewName(const std::string& name) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir_.get(), hiddenName_.c_str(), dir_.get(), name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
#endif
  if (::linkat(dir_.get(), hiddenName_.c_str(), dir_.get(), name.c_str(), 0) != 0) return false;
  ::unlinkat(dir_.get(), hiddenName_.c_str(), 0);
  return true;
}

bool FileReplacement::Place(const std::string& name, bool replace, bool toDisk) {
  if (!file_.valid()) {
    errno = EBADF;
    return false;
  }
  bool done = !toDisk || ::fsync(file_.get()) == 0;
  if (done) Report(SaveStep::Synced);
  done = done && (!hiddenName_.empty() || Hide());
  if (done) Report(SaveStep::Hidden);
  if (done && !replace && !TakeNewName(name)) {
    if (errno == EEXIST) return false;  // kept, for another name
    done = false;
  }
  done = done && (!replace || ::renameat(dir_.get(), hiddenName_.c_str(), dir_.get(), name.c_str()) == 0);
  if (!done) {
    KeepErrno keep;
    Discard();
    return false;
  }
  Forget();
  Report(SaveStep::Renamed);
  if (toDisk) {
    // The rename itself on disk too; the file is in place either way.
    UniqueFd listing(::openat(dir_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.valid()) ::fsync(listing.get());
    Report(SaveStep::Recorded);
  }
  ClearLeftovers(dir_.get(), name, toDisk);
  Report(SaveStep::Cleared);
  Discard();
  return true;
}

void FileReplacement::Forget() {
  if (!hiddenName_.empty()) Live().Remove(hiddenName_);
  hiddenName_.clear();
}

void FileReplacement::Discard() {
  // The name goes before the lock does.
  if (!hiddenName_.empty() && dir_.valid()) ::unlinkat(dir_.get(), hiddenName_.c_str(), 0);
  Forget();
  file_ = UniqueFd();
  dir_ = UniqueFd();
  name_.clear();
}

void UseUnnamedFiles(bool use) { g_useUnnamed = use; }

void SetSaveStepHook(std::function<void(SaveStep)> hook) { g_stepHook = std::move(hook); }

}  // namespace pc::dos
