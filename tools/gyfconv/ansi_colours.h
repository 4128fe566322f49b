// The colours of SGR escape sequences beyond the 16 against the attribute's
// colour numbers (pc::AnsiColorIndex maps the 16 themselves).
#pragma once
#include <cstdint>

namespace gyfconv {

// The VGA colour nearest to an RGB value (squared distance), and whether it
// is that value exactly.
int NearestVgaColour(int r, int g, int b, bool& exact);
// The RGB of entry `index` of the 256 colours of SGR 38;5 (xterm's table).
void Xterm256Rgb(int index, int& r, int& g, int& b);

}  // namespace gyfconv
