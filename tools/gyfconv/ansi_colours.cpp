/*
 * Finds the VGA colour nearest to an RGB value by trying the sixteen palette entries, and works
 * out the RGB of a 256-colour index.
 */
#include "tools/gyfconv/ansi_colours.h"

#include "platform/vga_palette.h"

namespace gyfconv {

int NearestVgaColour(int r, int g, int b, bool& exact) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const pc::Rgb& c = pc::VgaPalette[static_cast<std::size_t>(i)];
    const long dr = r - c.r, dg = g - c.g, db = b - c.b;
    const long distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lower number when two colours are equally near.
    if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
  }
  exact = bestDistance == 0;
  return best;
}

void Xterm256Rgb(int index, int& r, int& g, int& b) {
  if (index < 16) {
    // The sixteen system colours, in ANSI order.
    const pc::Rgb& c = pc::VgaPalette[static_cast<std::size_t>(pc::AnsiColorIndex(index))];
    r = c.r, g = c.g, b = c.b;
  } else if (index < 232) {
    static constexpr int Steps[6] = {0, 95, 135, 175, 215, 255};
    // Index 196 gives n = 180, so the steps are 5, 0, 0 and the colour is 255, 0, 0.
    const int n = index - 16;
    r = Steps[n / 36], g = Steps[n / 6 % 6], b = Steps[n % 6];
  } else {
    r = g = b = 8 + 10 * (index - 232);
  }
}

}  // namespace gyfconv
