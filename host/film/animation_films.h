// Animated pictures for pages and READMEs, without sound: animated WebP
// (libwebp's animation encoder, lossless, each frame only the part that
// changed) and GIF (giflib, the 16 colours as the palette, each frame only
// its changed rectangle).
#pragma once
#include <memory>
#include <string>

#include "host/film/film_encoder.h"

namespace pc::film {

// Throw FilmError when the file cannot be made.
std::unique_ptr<FilmEncoder> OpenWebpFilm(const std::string& path);
std::unique_ptr<FilmEncoder> OpenGifFilm(const std::string& path);

}  // namespace pc::film
