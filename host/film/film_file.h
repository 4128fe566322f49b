// The file a film is written to: a new file beside its target that takes the
// name only when the film is whole (platform/file_replacement.h), so a film
// that fails (a full disk, a codec missing, the run stopped) leaves nothing
// under the name and an older film of that name as it was.
#pragma once
#include <string>

#include "platform/file_replacement.h"

namespace pc::film {

class FilmFile {
 public:
  // Starts the file for `path`. Throws FilmError when its folder cannot take it.
  explicit FilmFile(const std::string& path);

  int fd() const { return file_.fd(); }
  // A name that opens the file while it has none of its own yet (for
  // libraries that open files by name).
  std::string OpenName() const;
  const std::string& Path() const { return path_; }
  // Puts it under its name. Throws FilmError when it cannot.
  void Commit();
  // Writes all of `size` bytes at the file's position. Throws FilmError.
  void Write(const void* data, std::size_t size);

 private:
  std::string path_;
  dos::FileReplacement file_;
};

}  // namespace pc::film
