#include "host/terminal/kitty_image.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "host/terminal/append_number.h"
#include "platform/vga_palette.h"

namespace pc::terminal {
namespace {

// The protocol's limit on the payload of one escape code; all chunks but the
// last are a multiple of 4 characters.
constexpr std::size_t ChunkChars = 4096;

void AppendBase64(std::string& out, std::string_view bytes) {
  static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += Alphabet[v >> 18];
    out += Alphabet[(v >> 12) & 63];
    out += Alphabet[(v >> 6) & 63];
    out += Alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
  if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
  out += Alphabet[v >> 18];
  out += Alphabet[(v >> 12) & 63];
  out += rest == 2 ? Alphabet[(v >> 6) & 63] : '=';
  out += '=';
}

// Above this share of the screen a change goes as the whole image: the
// parts would cost about as much.
constexpr long long WholeShare = 2;  // half

// Changes this close together go in one part: a PNG of its own costs
// about 150 bytes more.
constexpr int PartGap = 24;

// A 16-colour palette PNG whose indices are the colour numbers, `stride`
// pixels a row (0: `width`); empty when libpng fails (it does only without
// memory).
std::string PalettePng(const Byte* pixels, int width, int height, std::ptrdiff_t stride = 0) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  // libpng's default filtering and compression, not its fast mode: a
  // quarter fewer bytes for about half a millisecond more a frame.
  const std::array<std::uint8_t, 16 * 3> colormap = VgaPaletteBytes();
  png_alloc_size_t size = 0;
  const auto rowStride = static_cast<png_int_32>(stride);
  if (!png_image_write_get_memory_size(image, size, 0, pixels, rowStride, colormap.data())) {
    png_image_free(&image);
    return {};
  }
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels, rowStride, colormap.data())) {
    png_image_free(&image);
    return {};
  }
  png.resize(size);
  return png;
}

// Appends `png` as commands of at most ChunkChars base64 characters each:
// the first with `keys`, the rest with only whether more follow.
void AppendChunked(std::string_view keys, const std::string& png, std::string& out) {
  std::string data;
  AppendBase64(data, png);
  for (std::size_t at = 0; at < data.size() || at == 0; at += ChunkChars) {
    bool last = at + ChunkChars >= data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys;
      out += ',';
    }
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, std::min(ChunkChars, data.size() - at));
    out += "\x1b\\";
  }
}

}  // namespace

std::string KittyQuery() {
  const Byte pixel = 0;
  std::string out = "\x1b_Gi=";
  AppendInt(out, KittyQueryId);
  out += ",a=q,t=d,f=100;";
  AppendBase64(out, PalettePng(&pixel, 1, 1));
  out += "\x1b\\";
  return out;
}

ImageRect KittyPlacement(int cols, int rows, int cellWidth, int cellHeight) {
  if (cellWidth <= 0 || cellHeight <= 0) {
    cellWidth = 1;
    cellHeight = 2;
  }
  // The largest 4:3 picture in pixels, then the cells nearest to it.
  long long width = std::min<long long>(static_cast<long long>(cols) * cellWidth,
                                        static_cast<long long>(rows) * cellHeight * 4 / 3);
  long long height = width * 3 / 4;
  int c = std::clamp(static_cast<int>((width + cellWidth / 2) / cellWidth), 1, std::max(cols, 1));
  int r = std::clamp(static_cast<int>((height + cellHeight / 2) / cellHeight), 1, std::max(rows, 1));
  return ImageRect{(cols - c) / 2, (rows - r) / 2, c, r, 1, 1};
}

void EncodeKittyImage(const DisplayView& view, const ImageRect& cells, std::string& out) {
  // The framebuffer's own pixels: the terminal scales them to the cells.
  std::string png = PalettePng(view.framebuffer, GraphWidth, GraphHeight);
  if (png.empty()) return;
  out += "\x1b[";
  AppendInt(out, cells.y + 1);
  out += ';';
  AppendInt(out, cells.x + 1);
  out += 'H';
  // a=T sends and places; the same image id replaces the image sent
  // before (and its placement); C=1 leaves the cursor; q=2 asks for no
  // answer, which would arrive as input. No z-index: under the text
  // (z<0) kitty draws the screen in layers and leaves cells beside the
  // image unpainted when their text is cleared, so the host's note stayed
  // there; the note has the bottom row, which the image leaves free.
  std::string keys = "a=T,f=100,t=d,i=";
  AppendInt(keys, KittyImageId);
  keys += ",p=1,q=2,C=1,c=";
  AppendInt(keys, cells.width);
  keys += ",r=";
  AppendInt(keys, cells.height);
  AppendChunked(keys, png, out);
}

void EncodeKittyPart(const DisplayView& view, const PixelRect& part, std::string& out) {
  const Byte* from = view.framebuffer + static_cast<std::ptrdiff_t>(part.y0) * GraphWidth + part.x0;
  std::string png = PalettePng(from, part.x1 - part.x0, part.y1 - part.y0, GraphWidth);
  if (png.empty()) return;
  // a=f with r=1 writes into the image's first (and only) frame, at x,y in
  // its pixels; X=1 replaces the pixels there rather than blending.
  std::string keys = "a=f,f=100,t=d,i=";
  AppendInt(keys, KittyImageId);
  keys += ",r=1,X=1,x=";
  AppendInt(keys, part.x0);
  keys += ",y=";
  AppendInt(keys, part.y0);
  keys += ",q=2";
  AppendChunked(keys, png, out);
}

std::string KittyEditQuery() {
  const Byte pixel = 0;
  const std::string png = PalettePng(&pixel, 1, 1);
  const std::string id = std::to_string(KittyEditId);
  std::string out = "\x1b_Ga=t,t=d,f=100,q=2,i=" + id + ";";
  AppendBase64(out, png);
  out += "\x1b\\\x1b_Ga=f,t=d,f=100,r=1,X=1,x=0,y=0,i=" + id + ";";
  AppendBase64(out, png);
  out += "\x1b\\\x1b_Ga=d,d=I,q=2,i=" + id + "\x1b\\";
  return out;
}

std::string KittyDelete() {
  std::string out = "\x1b_Ga=d,d=I,i=";
  AppendInt(out, KittyImageId);
  out += ",q=2\x1b\\";
  return out;
}

void KittyPicture::Update(const DisplayView& view, const ImageRect& cells, bool edits, std::string& out) {
  const bool same = valid_ && cells.x == cells_.x && cells.y == cells_.y && cells.width == cells_.width &&
                    cells.height == cells_.height;
  if (!same) changes_.Reset();
  const std::vector<PixelRect>& changed = changes_.Update(view, PartGap);
  valid_ = true;
  cells_ = cells;
  if (changed.empty()) return;
  long long area = 0;
  for (const PixelRect& r : changed) area += r.Area();
  if (!same || !edits || WholeShare * area > static_cast<long long>(GraphWidth) * GraphHeight) {
    EncodeKittyImage(view, cells, out);
    return;
  }
  for (const PixelRect& r : changed) EncodeKittyPart(view, r, out);
}

}  // namespace pc::terminal
