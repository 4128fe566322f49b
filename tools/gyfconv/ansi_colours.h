// The colours of SGR escape sequences against the attribute's colour numbers.
#pragma once
#include <cstdint>

namespace gyfconv {

// ANSI numbers its eight colours red = 1, blue = 4; the PC blue = 1, red = 4.
// The swap of bits 0 and 2 turns either order into the other.
constexpr int SwapRedBlue(int colour) { return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2); }

// The VGA colour nearest to an RGB value (squared distance), and whether it
// is that value exactly.
int NearestVgaColour(int r, int g, int b, bool& exact);
// The RGB of entry `index` of the 256 colours of SGR 38;5 (xterm's table).
void Xterm256Rgb(int index, int& r, int& g, int& b);

}  // namespace gyfconv
