// The boundary between a program and the film encoders. FFmpeg's libraries,
// libwebp and giflib live in a shared module of their own
// (film-encoders.so, built from av_film.cpp, webp_film.cpp, gif_film.cpp and
// encoder_module.cpp), which the program opens at its first film
// (encoder_loader.h): a program that never films maps none of them.
//
// The program makes the film's file (film_file.h) and puts it under its name
// once the encoder has finished; the module only writes into it.
#pragma once
#include <cstddef>
#include <string>

#include "host/film/film_encoder.h"

namespace pc::film {

// The new file an encoder writes: open for reading, writing and seeking, at
// its start, with no name yet.
struct EncoderTarget {
  int fd = -1;
  std::string path;  // the name it will take, for messages

  // A name that opens the file while it has none of its own (for libraries
  // that open files by name).
  std::string OpenName() const { return "/proc/self/fd/" + std::to_string(fd); }
  // Writes all of `size` bytes at the file's position. Throws FilmError.
  void Write(const void* data, std::size_t size) const;
};

// The module's one entry, looked up by this name: it opens an encoder of
// `kind` writing into `target`, or returns null with `error` set. The
// number in the name changes whenever the declarations of this header or of
// film_encoder.h do, so that a module of another build is refused instead of
// misread.
inline constexpr char ModuleEntryName[] = "pc_film_open_encoder_2";
using ModuleEntry = FilmEncoder* (*)(FilmKind kind, const EncoderTarget& target, const EncoderOptions& options,
                                     std::string& error);

}  // namespace pc::film
