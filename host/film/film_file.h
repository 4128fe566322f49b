// The file a film is written to: a new file beside its target that takes the
// name only when the film is whole (platform/file_replacement.h), so a film
// that fails (a full disk, a codec missing, the run stopped) leaves nothing
// under the name and an older film of that name as it was.
#pragma once
#include <string>

#include "host/film/encoder_module.h"
#include "platform/file_replacement.h"

namespace pc::film {

class FilmFile {
 public:
  // Starts the file for `path`. Throws FilmError when its folder cannot take it.
  explicit FilmFile(const std::string& path);

  // The file as an encoder writes it.
  EncoderTarget Target() const { return {file_.fd(), path_}; }
  const std::string& Path() const { return path_; }
  // Puts it under its name. Throws FilmError when it cannot.
  void Commit();

 private:
  std::string path_;
  dos::FileReplacement file_;
};

}  // namespace pc::film
