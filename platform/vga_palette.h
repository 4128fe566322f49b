// The 16 colours of the text attributes and of 16-colour graphics, as the
// VGA's default palette shows them.
#pragma once
#include <array>
#include <cstdint>

namespace pc {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  constexpr std::uint32_t Packed() const { return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b; }  // 0xRRGGBB
  constexpr bool operator==(const Rgb&) const = default;
};

constexpr std::array<Rgb, 16> VgaPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown: the VGA halves the green of dark yellow
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

// ANSI's colour number (SGR 30 + n, 40 + n, 90 + n, the terminal's table)
// for a colour number: DOS has blue in bit 0 and red in bit 2, ANSI the
// reverse. The swap goes both ways; bit 3, bright, stays.
constexpr int AnsiColorIndex(int dosColor) {
  return (dosColor & 0x0A) | ((dosColor & 1) << 2) | ((dosColor & 4) >> 2);
}

// The palette as 48 bytes, red, green and blue of each colour in turn: the
// colour map of a palette image whose indices are the colour numbers.
constexpr std::array<std::uint8_t, 16 * 3> VgaPaletteBytes() {
  std::array<std::uint8_t, 16 * 3> bytes{};
  for (std::size_t i = 0; i < VgaPalette.size(); ++i) {
    bytes[i * 3] = VgaPalette[i].r;
    bytes[i * 3 + 1] = VgaPalette[i].g;
    bytes[i * 3 + 2] = VgaPalette[i].b;
  }
  return bytes;
}

}  // namespace pc
