/*
 * Opens and locates names below one directory descriptor, reporting failure as -1 or false with
 * the reason in errno. DirTree::Open tries KernelOpen first and turns to WalkOpen when the system
 * call is missing or forbidden. DirTree::Locate peels the last component off, opens the directory
 * before it through Open, and starts again with the rewritten path while that component is a link.
 * The choice of resolver, the note that openat2 is missing and the program folder are shared by
 * the whole process.
 */
#include "platform/tree_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
// The browser's file system (emscripten) has no openat2: the walk does it all.
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define PC_HAVE_OPENAT2 1
#endif

#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <vector>

namespace pc::dos {
namespace {

constexpr int MaxLinks = 40;  // as many as the kernel follows in one name

Resolver g_resolver = Resolver::Kernel;
// Set at the first ENOSYS and not cleared again, so later opens go straight to the walk, even
// after UseResolver(Resolver::Kernel).
bool g_kernelLacksOpenat2 = false;

// "a//b/" gives a, "", b, "": an empty component is the directory itself.
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t cut = path.find('/', start);
    out.push_back(path.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    if (cut == std::string::npos) return out;
    start = cut + 1;
  }
}

// The text of the link `name` in `dir` ("" for the link `dir` itself), if it
// may be followed: an absolute one never may.
bool LinkText(int dir, const char* name, std::string& text) {
  char buf[PATH_MAX];
  ssize_t n = readlinkat(dir, name, buf, sizeof buf);
  if (n < 0) return false;
  // readlinkat neither ends the text with a zero nor reports a cut, so a completely filled buffer
  // has to count as too long.
  if (static_cast<std::size_t>(n) == sizeof buf) {
    errno = ENAMETOOLONG;
    return false;
  }
  text.assign(buf, static_cast<std::size_t>(n));
  if (text.empty()) {
    errno = ENOENT;
    return false;
  }
  if (text[0] == '/') {
    errno = EXDEV;
    return false;
  }
  return true;
}

#ifdef PC_HAVE_OPENAT2
int KernelOpen(int top, const std::string& path, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const char* name = path.empty() ? "." : path.c_str();
  // At most nine tries, attempts 0 to 8, so constant renaming cannot hold the caller here for
  // ever.
  for (int attempt = 0;; ++attempt) {
    long fd = syscall(SYS_openat2, top, name, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // EAGAIN: a rename elsewhere raced the walk, which the kernel then refuses.
    if ((errno != EAGAIN && errno != EINTR) || attempt == 8) return -1;
  }
}
#else
int KernelOpen(int, const std::string&, int) {
  // Open takes this errno as the sign to use the walk.
  errno = ENOSYS;
  return -1;
}
#endif

// Example: with "sub/l" linking to "../x", sub is pushed on `below`, l is replaced by "..", "x",
// the ".." pops sub, and x is opened from `top`.
int WalkOpen(int top, const std::string& path, int flags) {
  std::vector<UniqueFd> below;  // the directories descended into, innermost last
  auto here = [&] { return below.empty() ? top : below.back().get(); };
  std::deque<std::string> rest = Components(path);
  int links = 0;
  while (!rest.empty()) {
    std::string c = std::move(rest.front());
    rest.pop_front();
    bool last = rest.empty();
    if (c.empty() || c == ".") {
      // A name ending in "", "." or ".." has no entry left to open; the directory reached is
      // reopened after the loop with the caller's flags.
      if (last) break;
      continue;
    }
    if (c == "..") {
      if (below.empty()) {
        errno = EXDEV;
        return -1;
      }
      below.pop_back();
      if (last) break;
      continue;
    }
    // O_PATH with O_NOFOLLOW yields a descriptor of the link itself, so the type check and the
    // reading of its text concern the same object.
    UniqueFd entry(openat(here(), c.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid()) return -1;
    struct stat st {};
    if (fstat(entry.get(), &st) != 0) return -1;
    if (S_ISLNK(st.st_mode)) {
      // Counted over the whole name, links found inside link texts included; the 41st gives ELOOP.
      if (++links > MaxLinks) {
        errno = ELOOP;
        return -1;
      }
      std::string text;
      if (!LinkText(entry.get(), "", text)) return -1;
      std::deque<std::string> parts = Components(text);
      rest.insert(rest.begin(), parts.begin(), parts.end());
      continue;
    }
    if (!last) {
      if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
      }
      below.push_back(std::move(entry));
      continue;
    }
    if ((flags & O_DIRECTORY) != 0 && !S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    // release() hands the descriptor to the caller; otherwise `entry` would close it on return.
    if ((flags & O_PATH) != 0) return entry.release();
    // A link put in its place since gives ELOOP: refused, not followed.
    return openat(here(), c.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  }
  return openat(here(), ".", flags | O_CLOEXEC);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
std::string& Folder() {
  static std::string folder = ".";
  return folder;
}
}  // namespace

void SetProgramFolder(std::string folder) { Folder() = std::move(folder); }
const std::string& ProgramFolder() { return Folder(); }

DirTree::DirTree(const std::string& top) : top_(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
  // Kept because later calls overwrite errno; Open puts it back for each lookup.
  if (!top_.valid()) error_ = errno;
}

int DirTree::Open(const std::string& path, int flags) const {
  if (!top_.valid()) {
    errno = error_;
    return -1;
  }
  if (g_resolver == Resolver::Kernel && !g_kernelLacksOpenat2) {
    int fd = KernelOpen(top_.get(), path, flags);
    if (fd >= 0) return fd;
    if (errno == ENOSYS) {
      // Only ENOSYS is remembered. After EPERM just this call walks, and the next one asks the
      // kernel again.
      g_kernelLacksOpenat2 = true;
    } else if (errno != EPERM) {
      return -1;  // EPERM may be a filter refusing the call itself: the walk tells
    }
  }
  return WalkOpen(top_.get(), path, flags);
}

bool DirTree::Locate(const std::string& path, Place& place) const {
  std::string p = path;
  for (int links = 0;;) {
    std::size_t cut = p.find_last_of('/');
    std::string dir = cut == std::string::npos ? std::string() : p.substr(0, cut);
    std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
    UniqueFd d(Open(dir, O_PATH | O_DIRECTORY));
    if (!d.valid()) return false;
    if (name.empty() || name == "." || name == "..") {
      errno = EISDIR;
      return false;
    }
    struct stat st {};
    // A name not yet taken fails fstatat and falls through, to be returned as a free place.
    if (fstatat(d.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > MaxLinks) {
        errno = ELOOP;
        return false;
      }
      std::string text;
      if (!LinkText(d.get(), name.c_str(), text)) return false;
      // A link's text is relative to the directory holding it: "sub/l" with text "../x" becomes
      // "sub/../x", whose directory part Open then checks like any other.
      p = dir.empty() ? text : dir + "/" + text;
      continue;
    }
    place.dir = std::move(d);
    place.name = std::move(name);
    return true;
  }
}

void UseResolver(Resolver resolver) { g_resolver = resolver; }

}  // namespace pc::dos
