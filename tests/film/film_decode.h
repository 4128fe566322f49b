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
  std::vector<float> sound;                    // mono, at `rate`
  int rate = 0;
  std::size_t frameCount = 0;                  // frames in the film
  bool partialFrames = false;                  // an animation frame covers less than the whole picture
};

// `moments` in seconds of the film, in increasing order. Throws
// std::runtime_error when the film cannot be read.
Decoded DecodeVideo(const std::string& path, const std::vector<double>& moments);  // MP4, WebM
Decoded DecodeWebp(const std::string& path, const std::vector<double>& moments);
Decoded DecodeGif(const std::string& path, const std::vector<double>& moments);

}  // namespace film_test
