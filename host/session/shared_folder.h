// What a match shares of the folder its program opens files in. The two
// machines must see the same files, or the first one opened on one machine
// only takes them apart. The offering side's folder is the match's: the
// joining side's run reads a copy of it in a folder of the match's own,
// which also takes whatever that run saves, and never a file of the joining
// player's. At the greeting each Hello carries its folder's digest; where
// they differ the offering side sends its files once (protocol::File and
// FileBytes, before the Start).
//
// The folder is what the programs can open (platform/dos_names.h): its
// files and folders, a symbolic link as what it leads to while that stays
// inside (one that leads out the programs cannot open, and is not shared).
// Within bounds: at most MaxFiles entries, a file at most MaxFileBytes, all
// at most MaxBytes, MaxDepth folders deep; beyond them the match is refused
// before it starts, saying which file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/session/protocol.h"
#include "host/session/transport.h"

namespace pc::session {

constexpr std::size_t MaxFiles = 256;
constexpr std::uint64_t MaxFileBytes = 1 << 20;
constexpr std::uint64_t MaxBytes = 8 << 20;
constexpr int MaxDepth = 8;

struct SharedEntry {
  std::string path;  // inside the folder, "/" between its parts
  bool dir = false;
  bool writable = true;  // a file the program may write (else open for writing is refused)
  std::uint64_t size = 0;
  std::uint64_t hash = 0;  // of the bytes (FNV-1a, 64 bits)
  bool operator==(const SharedEntry&) const = default;
};

// The folder as it stands: what is shared of it, and its digest.
class FolderSnapshot {
 public:
  // Reads the tree under `top`. False, with why (naming the file), when it
  // is beyond the bounds or cannot be read.
  bool Scan(const std::string& top, std::string& why);
  const std::vector<SharedEntry>& Entries() const { return entries_; }
  const std::string& Top() const { return top_; }
  // The digest of every entry (0 is never one: it means "none" in a Hello).
  std::uint64_t Digest() const { return DigestOf(entries_); }
  static std::uint64_t DigestOf(const std::vector<SharedEntry>& entries);
  // The bytes of entry `i` as the scan read them (a file that changes
  // afterwards is the match's as it was then).
  const std::string& Bytes(std::size_t i) const { return bytes_[i]; }

 private:
  std::string top_;
  std::vector<SharedEntry> entries_;
  std::vector<std::string> bytes_;
};

// The offering side's files on their way to the one who joins: as much at
// a time as the transport takes without piling up.
class FolderSender {
 public:
  explicit FolderSender(std::shared_ptr<const FolderSnapshot> folder) : folder_(std::move(folder)) {}
  // Sends what the transport has room for; true once all has gone.
  bool Send(Transport& t);

 private:
  std::shared_ptr<const FolderSnapshot> folder_;
  std::size_t next_ = 0;
  std::size_t file_ = 0;  // the entry whose bytes go, while inFile_
  std::size_t at_ = 0;
  bool inFile_ = false;
};

// The folder of the match's own on the joining side: made fresh (never an
// existing one), filled with the offering side's files as they come, or
// with a copy of this machine's own where the two were the same already.
// At the end the copies left as they came are taken away again: what
// remains is what the run saved or changed.
class MatchFolder {
 public:
  // Makes the folder `path`; false with why when it cannot.
  bool Make(const std::string& path, std::string& why);
  const std::string& Path() const { return path_; }
  // A File message and the FileBytes after it; false with why when they
  // break the bounds or the rules (a name leaving the folder, bytes beyond
  // the size said).
  bool Take(const protocol::File& file, std::string& why);
  bool Take(const protocol::FileBytes& bytes, std::string& why);
  // All has come: true when it is the folder whose digest the offering side
  // said.
  bool Complete(std::uint64_t digest, std::string& why);
  // The same files as `folder`'s, copied.
  bool CopyOf(const FolderSnapshot& folder, std::string& why);
  // Takes away what is as it came; true when something remains (then the
  // folder stays, and holds it).
  bool Tidy();

 private:
  std::string path_;
  std::vector<SharedEntry> came_;
  std::uint64_t total_ = 0;
  std::uint64_t left_ = 0;  // bytes of the file being written still to come
  int fd_ = -1;
  bool Put(const SharedEntry& entry, std::string& why);
};

// The programs' folder (dos::ProgramFolder) as a match shares it; nullptr
// with why when it is beyond the bounds.
std::shared_ptr<const FolderSnapshot> ScanProgramFolder(std::string& why);
// A name for the joining side's folder of the match's own, in the programs'
// folder: "<program>-match-<date>-<time>", never one that is taken.
std::string NewMatchFolderName(const std::string& program);

}  // namespace pc::session
