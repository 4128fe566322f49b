/*
 * Reads a folder into memory, sends it to another machine, rebuilds it there and clears it away
 * afterwards. FolderSnapshot walks the tree into a list of entries and a parallel list of
 * contents; FolderSender sends each entry followed by its bytes; MatchFolder writes them in the
 * order they come and keeps its own list with hashes. Both sides work out the digest from their
 * lists, so order, sizes and hashing must agree exactly. Make comes before any Take, Complete
 * after the last one, and Tidy at the end removes what is unchanged.
 */
#include "host/session/shared_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/tree_open.h"

namespace pc::session {
namespace {

// The bytes unsent at most before more of the folder goes.
constexpr std::size_t UnsentAtMost = 256 * 1024;

// FNV-1a. The hash so far can be passed in, so a text may be hashed in pieces: Fnv("b", Fnv("a"))
// equals Fnv("ab"). The cast keeps bytes above 127 from being sign-extended, which would make the
// result depend on the platform's char.
std::uint64_t Fnv(std::string_view bytes, std::uint64_t h = 14695981039346656037ull) {
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// Kilobytes are rounded up, so 1 byte shows as 1 KB and 1025 bytes as 2 KB; from 1048576 bytes on
// it shows megabytes with one decimal.
std::string Size(std::uint64_t bytes) {
  char text[32];
  if (bytes >= (1 << 20)) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  } else {
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 1023) / 1024));
  }
  return text;
}

// Passing `limit` is no failure: reading stops and returns true with at most one buffer more than
// the limit, so the size of `bytes` has to tell. False is a read error, with errno still set.
bool ReadAll(int fd, std::string& bytes, std::uint64_t limit) {
  bytes.clear();
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > limit) return true;
  }
}

// A name the folder of the match may hold: parts that are names, not ""
// "." or "..", and nothing that leaves it.
bool PlainPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  std::size_t from = 0;
  for (;;) {
    std::size_t cut = path.find('/', from);
    std::string part = path.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
    // A NUL is refused because c_str() would end the name there, and the file opened would not be
    // the one checked. An empty part catches "a//b".
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return false;
    if (cut == std::string::npos) return true;
    from = cut + 1;
  }
}

// Counts slashes: "a" has depth 0 and "a/b" depth 1.
int Depth(const std::string& path) { return static_cast<int>(std::count(path.begin(), path.end(), '/')); }

// Walks `dir` (a path inside the tree, "" its top) into `out` (and the
// files' bytes into `contents`), as the programs would find it: links
// followed while they stay inside.
bool Walk(const dos::DirTree& tree, const std::string& dir, std::vector<SharedEntry>& out,
          std::vector<std::string>& contents, std::uint64_t& total, std::string& why) {
  int fd = tree.Open(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    why = "cannot read the folder " + (dir.empty() ? std::string(".") : dir) + ": " + std::strerror(errno);
    return false;
  }
  // On success the directory stream owns the descriptor and closedir closes it; only the failure
  // path closes it by hand.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    why = "cannot read the folder: " + std::string(std::strerror(errno));
    return false;
  }
  // The names are gathered and the directory closed before going deeper, so this walk holds no
  // stream open for each level.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  // readdir promises no order, and the digest depends on it: without sorting, two equal folders
  // could give different digests.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir.empty() ? name : dir + "/" + name;
    // Without O_NONBLOCK, opening a pipe that nobody writes to would hang here. What was opened is
    // examined afterwards through the descriptor.
    int f = tree.Open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (f < 0) continue;  // a link that leads out, or nothing the programs can open
    struct stat st {};
    bool ok = ::fstat(f, &st) == 0;
    if (ok && S_ISDIR(st.st_mode)) {
      ::close(f);
      // Were MaxDepth 2, "a" and "a/b" would pass and "a/b/c" would be refused. The limit also
      // ends the walk when a link leads back to a folder above it.
      if (Depth(path) >= MaxDepth) {
        why = "the folder " + path + " lies deeper than the " + std::to_string(MaxDepth) + " folders a match shares";
        return false;
      }
      if (out.size() >= MaxFiles) {
        why = "the folder holds more than the " + std::to_string(MaxFiles) + " files and folders a match shares";
        return false;
      }
      // A folder goes in before what it holds, since the receiving side refuses an entry whose
      // folder has not come yet.
      out.push_back({path, true, true, 0, 0});
      // An empty string for the folder keeps both lists on the same index.
      contents.emplace_back();
      if (!Walk(tree, path, out, contents, total, why)) return false;
      continue;
    }
    if (!ok || !S_ISREG(st.st_mode)) {
      ::close(f);
      continue;  // a device or a pipe: no file to share
    }
    if (out.size() >= MaxFiles) {
      ::close(f);
      why = "the folder holds more than the " + std::to_string(MaxFiles) + " files and folders a match shares";
      return false;
    }
    // Checked before reading, so that a huge file is not loaded just to be refused.
    if (static_cast<std::uint64_t>(st.st_size) > MaxFileBytes) {
      ::close(f);
      why = path + " is " + Size(static_cast<std::uint64_t>(st.st_size)) + ", more than the " + Size(MaxFileBytes) +
            " a match shares of a file";
      return false;
    }
    std::string bytes;
    bool read = ReadAll(f, bytes, MaxFileBytes);
    ::close(f);
    if (!read) {
      why = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    // Counts the bytes read, not the size fstat gave. The entry takes its size and hash from the
    // same bytes, so they agree even if the file changed in between.
    total += bytes.size();
    if (total > MaxBytes) {
      why = "the folder's files come to more than the " + Size(MaxBytes) + " a match shares";
      return false;
    }
    out.push_back({path, false, (st.st_mode & S_IWUSR) != 0, bytes.size(), Fnv(bytes)});
    contents.push_back(std::move(bytes));
  }
  return true;
}

}  // namespace

// After a failure the lists may hold part of the folder, so the snapshot is to be used only when
// this returns true.
bool FolderSnapshot::Scan(const std::string& top, std::string& why) {
  top_ = top;
  entries_.clear();
  bytes_.clear();
  dos::DirTree tree(top);
  std::uint64_t total = 0;
  return Walk(tree, "", entries_, bytes_, total, why);
}

std::uint64_t FolderSnapshot::DigestOf(const std::vector<SharedEntry>& entries) {
  std::uint64_t h = Fnv("folder");
  for (const SharedEntry& e : entries) {
    h = Fnv(e.path, h);
    // A writable file of 5 bytes with hash 123 gives "01:5:123/". The colons keep size 1 with hash
    // 23 apart from size 12 with hash 3.
    std::string fields = std::to_string(e.dir) + std::to_string(e.writable) + ":" + std::to_string(e.size) + ":" +
                         std::to_string(e.hash) + "/";
    h = Fnv(fields, h);
  }
  // Keeps 0 out of the possible digests.
  return h == 0 ? 1 : h;
}

// Can be called again and again: it goes on where it stopped and returns false while the transport
// has enough waiting. True means that everything was handed to the transport, not that it has
// arrived.
bool FolderSender::Send(Transport& t) {
  const std::vector<SharedEntry>& entries = folder_->Entries();
  while (t.Unsent() < UnsentAtMost) {
    if (inFile_) {
      const std::string& bytes = folder_->Bytes(file_);
      // An empty file ends here at once, with no bytes message; the receiving side counts on that.
      if (at_ >= bytes.size()) {
        inFile_ = false;
        continue;
      }
      std::size_t n = std::min(protocol::FileBytesAtOnce, bytes.size() - at_);
      t.Send(protocol::Encode(protocol::FileBytes{bytes.substr(at_, n)}));
      at_ += n;
      continue;
    }
    if (next_ >= entries.size()) return true;
    const SharedEntry& e = entries[next_];
    t.Send(protocol::Encode(protocol::File{e.path, e.dir, e.writable, e.size}));
    // Keeps the index of the file being sent, as `next_` already points to the entry after it.
    file_ = next_++;
    at_ = 0;
    inFile_ = !e.dir;
  }
  return false;
}

bool MatchFolder::Make(const std::string& path, std::string& why) {
  // mkdir fails on a name that exists, so the folder is new. `path_` is set only after that, and
  // an empty `path_` means elsewhere that there is no folder.
  if (::mkdir(path.c_str(), 0755) != 0) {
    why = "cannot make the match's folder " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  return true;
}

bool MatchFolder::Put(const SharedEntry& e, std::string& why) {
  // One level more than Walk allows for folders, because files in the deepest folder have one
  // slash more than the folder.
  if (!PlainPath(e.path) || Depth(e.path) >= MaxDepth + 1) {
    why = "the other machine sent a file name no folder of a match holds";
    return false;
  }
  // The file's own limit is tested first, so the sum with `total_` is formed only from a size
  // already bounded.
  if (came_.size() >= MaxFiles || e.size > MaxFileBytes || (!e.dir && total_ + e.size > MaxBytes)) {
    why = "the other machine sent more files than a match shares";
    return false;
  }
  // Its folder must be one that came already: a link (none is made here)
  // can never lead a file out of the match's folder.
  std::size_t cut = e.path.rfind('/');
  if (cut != std::string::npos) {
    const std::string parent = e.path.substr(0, cut);
    if (std::none_of(came_.begin(), came_.end(), [&](const SharedEntry& c) { return c.dir && c.path == parent; })) {
      why = "the other machine sent a file of a folder it did not send";
      return false;
    }
  }
  const std::string full = path_ + "/" + e.path;
  if (e.dir) {
    if (::mkdir(full.c_str(), 0755) != 0) {
      why = "cannot make " + full + ": " + std::strerror(errno);
      return false;
    }
  } else {
    // O_EXCL makes a path sent twice fail. The mode 0444 binds later opens only; this descriptor
    // can still write the bytes of a read-only file.
    fd_ = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, e.writable ? 0644 : 0444);
    if (fd_ < 0) {
      why = "cannot write " + full + ": " + std::strerror(errno);
      return false;
    }
    total_ += e.size;
  }
  // Listed only once it exists, so Tidy touches nothing that was not made here. The hash starts as
  // that of no bytes, and each block that comes carries it on.
  came_.push_back(e);
  came_.back().hash = e.dir ? 0 : Fnv("");
  return true;
}

bool MatchFolder::Take(const protocol::File& file, std::string& why) {
  // `left_` is the number of bytes the current file still lacks; the next entry may come only at
  // 0.
  if (left_ != 0) {
    why = "the other machine sent a file before the last one's bytes";
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!Put({file.path, file.dir, file.writable, file.size, 0}, why)) return false;
  left_ = file.dir ? 0 : file.size;
  // No bytes message follows for an empty file, so it is closed here.
  if (left_ == 0 && fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  return true;
}

bool MatchFolder::Take(const protocol::FileBytes& bytes, std::string& why) {
  if (fd_ < 0 || bytes.bytes.size() > left_) {
    why = "the other machine sent more of a file than its size";
    return false;
  }
  // write may take only part of the block, so it goes on from where it stopped.
  for (std::size_t done = 0; done < bytes.bytes.size();) {
    ssize_t n = ::write(fd_, bytes.bytes.data() + done, bytes.bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "cannot write into the match's folder: " + std::string(std::strerror(errno));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Carries the hash on over the blocks: "he" and then "llo" give the hash of "hello", however the
  // sender cut the file.
  came_.back().hash = Fnv(bytes.bytes, came_.back().hash);
  left_ -= bytes.bytes.size();
  if (left_ == 0) {
    ::close(fd_);
    fd_ = -1;
  }
  return true;
}

// The digest covers path, kind, write permission, size and hash of each entry in order, so a
// missing entry shows as well as a changed byte.
bool MatchFolder::Complete(std::uint64_t digest, std::string& why) {
  if (left_ != 0 || FolderSnapshot::DigestOf(came_) != digest) {
    why = "the other machine's files did not come whole";
    return false;
  }
  return true;
}

// Goes through the same Take calls as files from the other machine, so the same limits and the
// same final check apply. Make must have succeeded before.
bool MatchFolder::CopyOf(const FolderSnapshot& folder, std::string& why) {
  for (std::size_t i = 0; i < folder.Entries().size(); ++i) {
    const SharedEntry& e = folder.Entries()[i];
    const std::string& bytes = folder.Bytes(i);
    if (!Take(protocol::File{e.path, e.dir, e.writable, e.size}, why)) return false;
    for (std::size_t at = 0; at < bytes.size(); at += protocol::FileBytesAtOnce) {
      if (!Take(protocol::FileBytes{bytes.substr(at, protocol::FileBytesAtOnce)}, why)) return false;
    }
  }
  return Complete(folder.Digest(), why);
}

// Returns true when the folder remains, because something in it was saved or changed, and false
// when it is gone or was never made.
bool MatchFolder::Tidy() {
  if (path_.empty()) return false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Files first, then the folders deepest first (each goes only when empty).
  for (const SharedEntry& e : came_) {
    if (e.dir) continue;
    const std::string full = path_ + "/" + e.path;
    // A file that has been replaced by a link does not open with O_NOFOLLOW, and so is left alone.
    int f = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0) continue;
    std::string bytes;
    // Size and hash must both match what came; a file the run wrote to stays, and its folders stay
    // with it because rmdir refuses them.
    bool same = ReadAll(f, bytes, MaxFileBytes) && bytes.size() == e.size && Fnv(bytes) == e.hash;
    ::close(f);
    if (same) ::unlink(full.c_str());
  }
  // Folders were listed before their contents, so going backwards reaches "a/b" before "a".
  for (auto it = came_.rbegin(); it != came_.rend(); ++it) {
    if (it->dir) ::rmdir((path_ + "/" + it->path).c_str());
  }
  return ::rmdir(path_.c_str()) != 0;
}

// Gives null with `why` on failure, so a half-read snapshot never reaches a caller. It is const
// from here on, and can be shared.
std::shared_ptr<const FolderSnapshot> ScanProgramFolder(std::string& why) {
  auto folder = std::make_shared<FolderSnapshot>();
  if (!folder->Scan(dos::ProgramFolder(), why)) return nullptr;
  return folder;
}

std::string NewMatchFolderName(const std::string& program) {
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", std::localtime(&now));
  // The new folder lies inside the program folder; for "." the prefix is dropped and the name
  // stands by itself.
  const std::string top = dos::ProgramFolder() == "." ? "" : dos::ProgramFolder() + "/";
  std::string name = program + "-match-" + stamp;
  // A taken name gets "-2", then "-3" and so on. Nothing is created here; Make's mkdir settles
  // whether the name is still free.
  for (int i = 2; ::access((top + name).c_str(), F_OK) == 0; ++i) {
    name = program + "-match-" + stamp + "-" + std::to_string(i);
  }
  return top + name;
}

}  // namespace pc::session
