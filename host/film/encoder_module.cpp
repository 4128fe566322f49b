// The encoder module's entry (encoder_module.h), the one symbol it exports.
#include "host/film/encoder_module.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <type_traits>

#include "host/film/animation_films.h"
#include "host/film/av_film.h"
#include "host/film/film_error.h"

namespace pc::film {

// A single write may accept only part of the data, so the loop moves on by what was taken: 10
// bytes with 4 accepted leave 6 for the next call.
void EncoderTarget::Write(const void* data, std::size_t size) const {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so it is reported as a full disk.
    if (n <= 0) throw FilmError("cannot write " + path + ": " + std::strerror(n == 0 ? ENOSPC : errno));
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace pc::film

extern "C" __attribute__((visibility("default"))) pc::film::FilmEncoder* pc_film_open_encoder_2(
    pc::film::FilmKind kind, const pc::film::EncoderTarget& target, const pc::film::EncoderOptions& options,
    std::string& error) {
  using namespace pc::film;
  // The program casts the looked-up symbol to ModuleEntry unchecked, so a signature that differs
  // has to fail the build here.
  static_assert(std::is_same_v<decltype(&pc_film_open_encoder_2), ModuleEntry>);
  try {
    switch (kind) {
      case FilmKind::Mp4:
      case FilmKind::WebM:
        // The raw pointer passes ownership to the caller; a failure to open throws and becomes
        // null with its text in error.
        return OpenAvFilm(target, kind, options).release();
      case FilmKind::WebP:
        return OpenWebpFilm(target).release();
      case FilmKind::Gif:
        return OpenGifFilm(target).release();
    }
    error = "no encoder for this kind of film";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return nullptr;
}
