// A file written as a new one beside the file it replaces, that takes the
// name only once it is whole: whatever happens before (a full disk, a size
// limit, a write error, the program killed), the old file stays as it was and
// no partial or empty file appears under the name.
//
// The new file is made without a name (O_TMPFILE), so a kill leaves nothing
// behind, except in the moment of the commit: there, once all of it is on
// disk, it is linked under a hidden name of its own beside the old file and
// renamed over it (Linux can rename over a name, but not link over one).
// Where the file system cannot make a file without a name, it has its hidden
// name from the start. A hidden name is ".PREFIX.~save-XXXXXX-CCCCCCCCCCCC":
// the first bytes of the name, six random letters or digits, and a check of
// the whole name and those letters (48 bits of a hash, in hexadecimal), so it
// fits wherever the name fits, no two saves ever share one, and no file of
// anybody else's plausibly has one. Two saves of one name at once therefore
// never touch each other's file: each takes the name in its own rename, and
// the later rename wins.
//
// The writer holds a lock (flock) on its file from the start, so what a
// killed save left (a hidden name whose lock is free) is told from a file a
// living save is writing. A commit clears what killed saves of its own name
// left in the folder: only files under a hidden name of that name whose
// check holds, regular, ours, with no other name and unlocked. It never
// touches a living save's file, nor any other file (whatever its name looks
// like). The new file keeps the old file's permissions (and owner, where the
// system lets it); a new name gets 0666 less the umask, as a created file
// does.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/tree_open.h"

namespace pc::dos {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(FileReplacement&&) = default;
  FileReplacement& operator=(FileReplacement&&) = default;
  ~FileReplacement() { Discard(); }

  // Starts the file that is to take `name` in `dir` (an O_PATH descriptor),
  // replacing the file `old` describes, or a new name when it is null. False
  // with errno set when it cannot be made.
  bool Begin(UniqueFd dir, std::string name, const struct stat* old);

  // The descriptor to write and read, open for both.
  int fd() const { return file_.get(); }
  bool active() const { return file_.valid(); }

  // Puts what was written on disk and then under the name, and clears what
  // killed saves of the name left in the folder. False with errno set when
  // it could not take the name; the new file is then dropped and the old one
  // stays. Without `toDisk`, the name changes at once and the system writes
  // the file out when it will, and the folder is listed once a run: for
  // outputs that can be made again, thousands at a time.
  bool Commit(bool toDisk = true);
  // As Commit, but under `name` in the same folder and only while nothing
  // has that name: when something has, false with errno EEXIST, and the new
  // file is kept for another name. For names numbered afresh (a host's
  // films), which another program may take meanwhile.
  bool CommitNew(const std::string& name, bool toDisk = true);
  // Drops the new file; the old one stays as it was.
  void Discard();

 private:
  bool Hide();
  bool Place(const std::string& name, bool replace, bool toDisk);
  bool TakeNewName(const std::string& name);
  void Forget();

  UniqueFd dir_;
  std::string name_;
  UniqueFd file_;
  std::string hiddenName_;  // its name beside the old one while it has one
};

// Whether `hidden` is a name a save of `name` gives its file while it is
// hidden (its prefix, its shape and its check).
bool IsHiddenSaveName(std::string_view hidden, std::string_view name);

// For tests: whether new files are made without a name where the file system
// can (the default), or always under a hidden name as where it cannot.
void UseUnnamedFiles(bool use);

// For tests: the moments of a save, each reported to a hook as it is passed,
// so that a test can stop or kill a save at any of them.
enum class SaveStep {
  Made,      // the new file exists, locked (hidden already where it must be)
  Synced,    // all of it is on disk
  Hidden,    // it has its hidden name (at once, where it was made with one)
  Renamed,   // it has the name
  Recorded,  // the folder's entry is on disk
  Cleared,   // what killed saves left in the folder is gone
};
void SetSaveStepHook(std::function<void(SaveStep)> hook);

}  // namespace pc::dos
