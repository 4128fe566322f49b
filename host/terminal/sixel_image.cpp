/*
 * Encodes the framebuffer as sixel data: it fits the picture into the given limits, reduces it to
 * one colour number per output pixel, defines the 16 colours, then writes bands of six rows.
 * Within a band each colour present gets its own pass over the same rows, and together the passes
 * paint every pixel.
 */
#include "host/terminal/sixel_image.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/terminal/append_number.h"
#include "platform/vga_palette.h"

namespace pc::terminal {
namespace {

// The rarest colour among the pixels of [x0,x1) x [y0,y1): a one-pixel line
// through a block of arena survives the scaling.
Byte RarestColor(const Byte* fb, int x0, int x1, int y0, int y1) {
  std::array<int, 16> count{};
  for (int y = y0; y < y1; ++y) {
    const Byte* row = fb + static_cast<std::ptrdiff_t>(y) * GraphWidth;
    for (int x = x0; x < x1; ++x) ++count[row[x] & 15];
  }
  int best = -1;
  for (int c = 0; c < 16; ++c) {
    // Three pixels of colour 0 and one of colour 15 give 15.
    if (count[c] > 0 && (best < 0 || count[c] <= count[best])) best = c;  // ties: the higher number
  }
  return static_cast<Byte>(best < 0 ? 0 : best);
}

// Scales the framebuffer to w x h colour numbers.
void Scale(const Byte* fb, int w, int h, std::vector<Byte>& out) {
  out.resize(static_cast<std::size_t>(w) * h);
  if (w == GraphWidth && h == GraphHeight) {
    // The bytes are copied unmasked, so they must be below 16: the encoder indexes its colour
    // table with them.
    std::copy(fb, fb + GraphWidth * GraphHeight, out.begin());
    return;
  }
  for (int y = 0; y < h; ++y) {
    int y0 = y * GraphHeight / h;
    // Covers at least one source row, so RarestColor never gets an empty block.
    int y1 = std::max(y0 + 1, (y + 1) * GraphHeight / h);
    for (int x = 0; x < w; ++x) {
      int x0 = x * GraphWidth / w;
      int x1 = std::max(x0 + 1, (x + 1) * GraphWidth / w);
      out[static_cast<std::size_t>(y) * w + x] = RarestColor(fb, x0, x1, y0, y1);
    }
  }
}

}  // namespace

ImageRect EncodeSixel(const DisplayView& view, int maxWidth, int maxHeight, std::string& out) {
  int w = GraphWidth, h = GraphHeight;
  if (w > maxWidth || h > maxHeight) {
    // Keep the 4:3 shape.
    w = std::min(maxWidth, maxHeight * 4 / 3);
    // Limits of 500 x 310 give a width of min(500, 413) = 413 and a height of 309, which the next
    // step cuts to 306.
    h = w * 3 / 4;
  }
  h -= h % 6;
  const ImageRect placed{0, 0, w, h};
  // Too little room: nothing is appended and the returned rectangle has no area.
  if (w <= 0 || h <= 0) return placed;
  std::vector<Byte> img;
  Scale(view.framebuffer, w, h, img);

  out += "\x1bP0;1;0q\"1;1;";
  AppendInt(out, w);
  out += ';';
  AppendInt(out, h);
  for (int c = 0; c < 16; ++c) {
    const Rgb& rgb = VgaPalette[c];
    out += '#';
    AppendInt(out, c);
    out += ";2;";
    // Sixel colours are percentages, rounded to the nearest: 170 becomes 17127 / 255 = 67.
    AppendInt(out, (rgb.r * 100 + 127) / 255);
    out += ';';
    AppendInt(out, (rgb.g * 100 + 127) / 255);
    out += ';';
    AppendInt(out, (rgb.b * 100 + 127) / 255);
  }
  std::vector<Byte> bits(static_cast<std::size_t>(w));
  for (int band = 0; band < h; band += 6) {
    std::array<bool, 16> used{};
    for (int y = band; y < band + 6; ++y) {
      for (int x = 0; x < w; ++x) used[img[static_cast<std::size_t>(y) * w + x]] = true;
    }
    bool firstColor = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[c]) continue;
      int last = -1;
      for (int x = 0; x < w; ++x) {
        Byte b = 0;
        for (int k = 0; k < 6; ++k) {
          // Bit 0 is the band's top row.
          if (img[static_cast<std::size_t>(band + k) * w + x] == c) b |= static_cast<Byte>(1 << k);
        }
        bits[x] = b;
        // Columns after the colour's last pixel are not sent.
        if (b) last = x;
      }
      // '$' returns to the band's left edge for the next colour; '-' below moves on to the next
      // band.
      if (!firstColor) out += '$';
      firstColor = false;
      out += '#';
      AppendInt(out, c);
      for (int x = 0; x <= last;) {
        int run = 1;
        while (x + run <= last && bits[x + run] == bits[x]) ++run;
        // Six bits map to '?' (no pixel) through '~' (all six).
        char ch = static_cast<char>(63 + bits[x]);
        // A repeat takes at least three characters, so it only saves from four on: five full
        // columns are !5~.
        if (run >= 4) {
          out += '!';
          AppendInt(out, run);
          out += ch;
        } else {
          out.append(static_cast<std::size_t>(run), ch);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return placed;
}

}  // namespace pc::terminal
