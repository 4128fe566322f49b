// MP4 (H.264 and AAC) and WebM (VP9 and Opus) films through FFmpeg's
// libraries.
#pragma once
#include <memory>
#include <string>

#include "host/film/encoder_module.h"

namespace pc::film {

// Throws FilmError when the encoders the kind needs are not installed.
std::unique_ptr<FilmEncoder> OpenAvFilm(const EncoderTarget& target, FilmKind kind, const EncoderOptions& options);

}  // namespace pc::film
