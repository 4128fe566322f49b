// A file written as a new one beside the file it replaces, that takes the
// name only once it is whole: whatever happens before (a full disk, a size
// limit, a write error, the program killed), the old file stays as it was and
// no partial or empty file appears under the name.
//
// The new file is made without a name (O_TMPFILE), so a kill leaves nothing
// behind, except in the moment of the commit: there, once all of it is on
// disk, it is linked as ".NAME.~new" beside the old file and renamed over it
// (Linux can rename over a name, but not link over one). A kill between the
// two leaves that whole copy, which the next save of the name clears away.
// Where the file system cannot make a file without a name, it is a hidden
// file ".NAME.~XXXXXX" from the start, and a kill leaves that one behind
// (never under the name). It keeps the old file's
// permissions (and owner, where the system lets it); a new name gets 0666
// less the umask, as a created file does.
#pragma once
#include <sys/stat.h>

#include <string>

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

  // Puts what was written on disk and then under the name. False with errno
  // set when it could not; the new file is then dropped and the old one stays.
  // Without `toDisk`, the name changes at once and the system writes the file
  // out when it will: for outputs that can be made again, thousands at a time.
  bool Commit(bool toDisk = true);
  // Drops the new file; the old one stays as it was.
  void Discard();

 private:
  UniqueFd dir_;
  std::string name_;
  UniqueFd file_;
  std::string hiddenName_;  // its name beside the old one while it has one
};

// For tests: whether new files are made without a name where the file system
// can (the default), or always under a hidden name as where it cannot.
void UseUnnamedFiles(bool use);

}  // namespace pc::dos
