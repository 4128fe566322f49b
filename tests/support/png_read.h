// Reading PNG files back, for tests of the snapshots and of the programs'
// graphics: a palette PNG as its raw palette indices (which the snapshots make
// the colour numbers), or any PNG as 8-bit RGB.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga_palette.h"

namespace test_support {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // one index a pixel, row by row
  std::vector<pc::Rgb> palette;
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row by row
  pc::Rgb At(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Throws std::runtime_error when the file cannot be read or is not a palette PNG.
IndexedImage ReadIndexedPng(const std::string& path);
// Throws std::runtime_error when the file cannot be read as a PNG.
RgbImage ReadRgbPng(const std::string& path);

}  // namespace test_support
