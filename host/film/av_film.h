// MP4 (H.264 and AAC) and WebM (VP9 and Opus) films through FFmpeg's
// libraries.
#pragma once
#include <memory>
#include <string>

#include "host/film/film_encoder.h"

namespace pc::film {

// Throws FilmError when the encoders the kind needs are not installed or the
// file cannot be made.
std::unique_ptr<FilmEncoder> OpenAvFilm(const std::string& path, FilmKind kind, const EncoderOptions& options);

}  // namespace pc::film
