// The file a film is written to: a new file beside its target that takes the
// name only when the film is whole (platform/file_replacement.h), so a film
// that fails (a full disk, a codec missing, the run stopped) leaves nothing
// under the name and an older film of that name as it was.
#pragma once
#include <functional>
#include <string>

#include "host/film/encoder_module.h"
#include "platform/file_replacement.h"

namespace pc::film {

class FilmFile {
 public:
  // Starts the file for `path`. Throws FilmError when its folder cannot take it.
  // With `nextName`, the film is one of a series numbered afresh (a host's):
  // it never replaces a file, and when another program has taken its name
  // by the end it takes the path `nextName` gives (in the same folder).
  explicit FilmFile(const std::string& path, std::function<std::string()> nextName = {});

  // The file as an encoder writes it.
  EncoderTarget Target() const { return {file_.fd(), path_}; }
  const std::string& Path() const { return path_; }
  // Puts it under its name. Throws FilmError when it cannot.
  void Commit();

 private:
  std::string path_;
  std::function<std::string()> nextName_;
  dos::FileReplacement file_;
};

}  // namespace pc::film
