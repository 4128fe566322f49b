/*
 * Turns a film's name into the encoder that writes it, refusing an unknown extension before any
 * opener is called.
 */
#include "host/film/film_encoder.h"

#include <algorithm>
#include <cctype>

#include "host/film/animation_films.h"
#include "host/film/av_film.h"
#include "host/film/film_error.h"

namespace pc::film {

std::optional<FilmKind> KindOf(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string name = path.substr(std::min(path.size(), path.find_last_of('/') + 1));
  std::size_t dot = name.find_last_of('.');
  // A dot in first place starts a hidden name, not an extension: ".mp4" has no kind, "a/Clip.MP4"
  // is Mp4.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  // Taken as unsigned char because tolower is undefined for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "mp4") return FilmKind::Mp4;
  if (ext == "webm") return FilmKind::WebM;
  if (ext == "webp") return FilmKind::WebP;
  if (ext == "gif") return FilmKind::Gif;
  return std::nullopt;
}

std::unique_ptr<FilmEncoder> OpenEncoder(const std::string& path, const EncoderOptions& options) {
  std::optional<FilmKind> kind = KindOf(path);
  if (!kind) throw FilmError(path + ": a film's name ends in .mp4, .webm, .webp or .gif");
  switch (*kind) {
    case FilmKind::Mp4:
    case FilmKind::WebM:
      return OpenAvFilm(path, *kind, options);
    case FilmKind::WebP:
      return OpenWebpFilm(path);
    case FilmKind::Gif:
      break;
  }
  return OpenGifFilm(path);
}

}  // namespace pc::film
