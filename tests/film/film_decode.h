// Films read back for the tests, with the libraries that wrote them: the
// pictures at given moments of the film and the sound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/png_read.h"

namespace film_test {

struct Decoded {
  std::vector<test_support::RgbImage> frames;  // the picture shown at each moment asked for
  std::vector<float> sound;                    // mono, at `rate`; none without a sound track
  int rate = 0;
  std::size_t frameCount = 0;                  // frames in the film
  bool partialFrames = false;                  // an animation frame covers less than the whole picture
  std::size_t idleFrames = 0;                  // animation frames that change no pixel of the picture
  double length = 0;                           // seconds: the last frame's end (animations), the container's (films)
  // Films: the shape a pixel is shown with (width to height, 1:1 when the
  // film does not say), where the first picture and the first sample of
  // sound play (seconds, as the decoders stamp them), and the bytes of the
  // sound track.
  int aspectWidth = 1, aspectHeight = 1;
  double firstPicture = 0, firstSound = 0;
  std::size_t soundBytes = 0;
};

// `moments` in seconds of the film, in increasing order. Throws
// std::runtime_error when the film cannot be read.
Decoded DecodeVideo(const std::string& path, const std::vector<double>& moments);  // MP4, WebM
Decoded DecodeWebp(const std::string& path, const std::vector<double>& moments);
Decoded DecodeGif(const std::string& path, const std::vector<double>& moments);
// Any of them, by the name's extension.
Decoded DecodeFilm(const std::string& path, const std::vector<double>& moments);

}  // namespace film_test
