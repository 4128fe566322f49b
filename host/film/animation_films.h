// Animated pictures for pages and READMEs, without sound: animated WebP
// (libwebp's animation encoder, lossless, each frame only the part that
// changed) and GIF (giflib, the 16 colours as the palette, each frame only
// its changed rectangle).
#pragma once
#include <memory>
#include <string>

#include "host/film/encoder_module.h"

namespace pc::film {

std::unique_ptr<FilmEncoder> OpenWebpFilm(const EncoderTarget& target);
std::unique_ptr<FilmEncoder> OpenGifFilm(const EncoderTarget& target);

}  // namespace pc::film
