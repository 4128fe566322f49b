#include "host/terminal/sixel_image.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/terminal/append_number.h"
#include "platform/vga_palette.h"

namespace pc::terminal {
namespace {

// Changes this close together go in one part: a part of its own costs
// its header and colours, about as much as 16 columns of a band.
constexpr int PartGap = 16;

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

// The colour numbers of `part` of the framebuffer scaled to w x h.
void Scale(const Byte* fb, int w, int h, const PixelRect& part, std::vector<Byte>& out) {
  const int pw = part.x1 - part.x0;
  out.resize(static_cast<std::size_t>(pw) * (part.y1 - part.y0));
  Byte* to = out.data();
  for (int y = part.y0; y < part.y1; ++y) {
    if (w == GraphWidth && h == GraphHeight) {
      const Byte* row = fb + static_cast<std::ptrdiff_t>(y) * GraphWidth;
      to = std::transform(row + part.x0, row + part.x1, to, [](Byte c) { return static_cast<Byte>(c & 15); });
      continue;
    }
    int y0 = y * GraphHeight / h;
    int y1 = std::max(y0 + 1, (y + 1) * GraphHeight / h);
    for (int x = part.x0; x < part.x1; ++x) {
      int x0 = x * GraphWidth / w;
      int x1 = std::max(x0 + 1, (x + 1) * GraphWidth / w);
      *to++ = RarestColor(fb, x0, x1, y0, y1);
    }
  }
}

// A sixel image of w x h colour numbers (h a multiple of 6): the colours
// it uses, then its bands, each colour's run-length coded.
void EncodeImage(const std::vector<Byte>& img, int w, int h, std::string& out) {
  out += "\x1bP0;1;0q\"1;1;";
  AppendInt(out, w);
  out += ';';
  AppendInt(out, h);
  std::array<bool, 16> present{};
  for (Byte c : img) present[c] = true;
  for (int c = 0; c < 16; ++c) {
    if (!present[c]) continue;
    const Rgb& rgb = VgaPalette[c];
    out += '#';
    AppendInt(out, c);
    out += ";2;";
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
          if (img[static_cast<std::size_t>(band + k) * w + x] == c) b |= static_cast<Byte>(1 << k);
        }
        bits[x] = b;
        if (b) last = x;
      }
      if (!firstColor) out += '$';
      firstColor = false;
      out += '#';
      AppendInt(out, c);
      for (int x = 0; x <= last;) {
        int run = 1;
        while (x + run <= last && bits[x + run] == bits[x]) ++run;
        char ch = static_cast<char>(63 + bits[x]);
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
}

}  // namespace

ImageRect SixelSize(int maxWidth, int maxHeight) {
  int w = GraphWidth, h = GraphHeight;
  if (w > maxWidth || h > maxHeight) {
    // Keep the 4:3 shape.
    w = std::min(maxWidth, maxHeight * 4 / 3);
    h = w * 3 / 4;
  }
  h -= h % 6;
  return ImageRect{0, 0, std::max(w, 0), std::max(h, 0)};
}

ImageRect EncodeSixel(const DisplayView& view, int maxWidth, int maxHeight, std::string& out) {
  const ImageRect placed = SixelSize(maxWidth, maxHeight);
  if (placed.width > 0 && placed.height > 0) EncodeSixelPart(view, placed, {0, 0, placed.width, placed.height}, out);
  return placed;
}

void EncodeSixelPart(const DisplayView& view, const ImageRect& image, const PixelRect& part, std::string& out) {
  std::vector<Byte> img;
  Scale(view.framebuffer, image.width, image.height, part, img);
  EncodeImage(img, part.x1 - part.x0, part.y1 - part.y0, out);
}

ImageRect SixelPicture::Update(const DisplayView& view, int cols, int rows, int cellWidth, int cellHeight,
                               bool partsPlaced, std::string& out) {
  const ImageRect image = SixelSize(cols * cellWidth, (rows - 1) * cellHeight);
  const int w = image.width, h = image.height;
  const bool same = valid_ && w == image_.width && h == image_.height && cellWidth == cellWidth_ &&
                    cellHeight == cellHeight_;
  if (!same) changes_.Reset();
  const bool whole = !same || !partsPlaced;
  const std::vector<PixelRect>& changed = changes_.Update(view, PartGap);
  image_ = image;
  image_.cellWidth = cellWidth_ = cellWidth;
  image_.cellHeight = cellHeight_ = cellHeight;
  valid_ = true;
  if (w <= 0 || h <= 0 || changed.empty()) return image_;
  // The parts: each change in the image's pixels (a scaled image's pixel
  // takes its colour from a block of the framebuffer, which the bounds
  // take in with a pixel to spare), from the top left of its cell.
  parts_.clear();
  long long area = 0;
  for (std::size_t i = 0; i < changed.size() && !whole; ++i) {
    const PixelRect& r = changed[i];
    PixelRect p{std::max(0, r.x0 * w / GraphWidth - 1), std::max(0, r.y0 * h / GraphHeight - 1),
                std::min(w, (r.x1 * w + GraphWidth - 1) / GraphWidth + 1),
                std::min(h, (r.y1 * h + GraphHeight - 1) / GraphHeight + 1)};
    const int bottom = p.y1;
    p.x0 -= p.x0 % cellWidth;
    p.y0 -= p.y0 % cellHeight;
    auto bandsTo = [&](int top) { return top + (bottom - top + 5) / 6 * 6; };
    // Down to the bottom in whole bands of 6, within the image: h is a
    // multiple of 6, so at the latest the top row of cells gets there.
    while (bandsTo(p.y0) > h) p.y0 -= cellHeight;
    p.y1 = bandsTo(p.y0);
    parts_.push_back(p);
    area += p.Area();
  }
  if (whole || 2 * area > static_cast<long long>(w) * h) {
    out += "\x1b[H";
    EncodeSixelPart(view, image_, {0, 0, w, h}, out);
    return image_;
  }
  for (const PixelRect& p : parts_) {
    out += "\x1b[";
    AppendInt(out, p.y0 / cellHeight + 1);
    out += ';';
    AppendInt(out, p.x0 / cellWidth + 1);
    out += 'H';
    EncodeSixelPart(view, image_, p, out);
  }
  return image_;
}

}  // namespace pc::terminal
