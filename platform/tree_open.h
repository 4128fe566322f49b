// Opening host names inside a directory tree that they may not leave.
//
// A symbolic link is followed only while it stays inside the tree: a link
// that climbs above the tree's top (by "..") or names an absolute path is
// refused with EXDEV, wherever it sits in the name, and a loop of links gives
// ELOOP. Links that stay inside work as the host's own names do.
//
// The kernel checks this where it can (openat2 with RESOLVE_BENEATH, Linux
// 5.6 and later). Elsewhere a walk of our own does the same: one component at
// a time from the tree's top, each opened with O_NOFOLLOW beside the
// directory descriptors above it, a link's text spliced into what is left of
// the name, ".." taken back up our own stack of directories. No name handed
// to the kernel there holds a "/" or "..", so nothing it resolves can leave.
#pragma once
#include <string>
#include <utility>

namespace pc::dos {

// A file descriptor closed with the object.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The folder the programs' files are in: the current directory ("."),
// unless a session gives the run another (a match's joining side runs in a
// folder of the match's own). Set before the program starts.
void SetProgramFolder(std::string folder);
const std::string& ProgramFolder();

class DirTree {
 public:
  // The tree whose top is the host directory `top` (the programs' folder
  // by default). When it cannot be opened every lookup fails with its errno.
  explicit DirTree(const std::string& top = ProgramFolder());

  // Opens `path`, relative to the top ("" and "." are the top itself), with
  // open(2)'s `flags` (O_CLOEXEC is always added; O_CREAT and O_TMPFILE are
  // not for here: new files are made in the directory Locate gives). Returns
  // the descriptor, or -1 with errno set.
  int Open(const std::string& path, int flags) const;

  // Where `path` finally leads once every link in it is followed, its last
  // component's included: the directory that holds the entry, and the
  // entry's name there (an existing file that is not a link, or a name not
  // yet taken). A path that ends in a directory ("sub/..") gives EISDIR.
  struct Place {
    UniqueFd dir;  // an O_PATH descriptor of the directory
    std::string name;
  };
  bool Locate(const std::string& path, Place& place) const;

 private:
  UniqueFd top_;
  int error_ = 0;
};

// Which walk resolves names: the kernel's where it has one, or ours. Tests
// and the fuzzer pick ours to check the walk the kernel's absence leaves.
enum class Resolver { Kernel, Walk };
void UseResolver(Resolver resolver);

}  // namespace pc::dos
