#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "host/film/animation_films.h"
#include "host/film/film_error.h"
#include "platform/vga_palette.h"

namespace pc::film {
namespace {

// Browsers show a GIF frame of less than 2 centiseconds for a tenth of a
// second: a frame is held at least that long, and a picture that follows
// sooner takes its place.
constexpr Nanos ShortestFrame = 20 * NanosPerMilli;

Nanos Centis(Nanos at) { return (at + 5 * NanosPerMilli) / (10 * NanosPerMilli); }

// The palette index of a pixel: the colour itself, or the nearest of the 16
// for a pixel the scaling mixed.
class PaletteIndex {
 public:
  std::uint8_t operator()(std::uint32_t pixel) {
    pixel &= 0xFFFFFFu;
    if (auto it = known_.find(pixel); it != known_.end()) return it->second;
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
      const Rgb& c = VgaPalette[static_cast<std::size_t>(i)];
      int dr = static_cast<int>((pixel >> 16) & 0xFF) - c.r, dg = static_cast<int>((pixel >> 8) & 0xFF) - c.g,
          db = static_cast<int>(pixel & 0xFF) - c.b;
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    return known_[pixel] = static_cast<std::uint8_t>(best);
  }

 private:
  std::unordered_map<std::uint32_t, std::uint8_t> known_;
};

struct GifClose {
  void operator()(GifFileType* g) const { EGifCloseFile(g, nullptr); }
};

class GifFilm final : public FilmEncoder {
 public:
  explicit GifFilm(const EncoderTarget& target) : file_(target) {}

  void Start(int width, int height) override {
    width_ = width;
    height_ = height;
    int error = 0;
    gif_.reset(EGifOpen(this, &GifFilm::Output, &error));
    if (!gif_) Fail(GifErrorString(error));
    EGifSetGifVersion(gif_.get(), true);
    std::array<GifColorType, 16> colours{};
    for (std::size_t i = 0; i < 16; ++i) colours[i] = {VgaPalette[i].r, VgaPalette[i].g, VgaPalette[i].b};
    ColorMapObject* map = GifMakeMapObject(16, colours.data());
    if (map == nullptr) Fail("out of memory");
    int e = EGifPutScreenDesc(gif_.get(), width, height, 4, 0, map);
    GifFreeMapObject(map);
    Check(e);
    // Played in a loop, as pictures on a page are.
    const GifByteType loop[3] = {1, 0, 0};
    Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
    Check(EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0"));
    Check(EGifPutExtensionBlock(gif_.get(), 3, loop));
    Check(EGifPutExtensionTrailer(gif_.get()));
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    shown_.assign(size, 0);
    pending_.assign(size, 0);
  }

  void Frame(Nanos at, const std::uint32_t* pixels) override {
    if (havePending_ && at - pendingAt_ >= ShortestFrame) WritePending(at);
    if (!havePending_) pendingAt_ = at;
    for (std::size_t i = 0; i < pending_.size(); ++i) pending_[i] = index_(pixels[i]);
    havePending_ = true;
  }

  void Sound(const float*, std::size_t) override {}

  void Finish(Nanos end) override {
    if (havePending_) WritePending(std::max(end, pendingAt_ + ShortestFrame));
    int error = 0;
    if (EGifCloseFile(gif_.release(), &error) != GIF_OK) Fail(GifErrorString(error));
    if (!writeError_.empty()) throw FilmError(writeError_);
  }

 private:
  static int Output(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* self = static_cast<GifFilm*>(gif->UserData);
    if (!self->writeError_.empty()) return 0;
    try {
      self->file_.Write(bytes, static_cast<std::size_t>(count));
    } catch (const FilmError& e) {
      self->writeError_ = e.what();
      return 0;
    }
    return count;
  }

  [[noreturn]] void Fail(const char* why) {
    if (!writeError_.empty()) throw FilmError(writeError_);
    throw FilmError("cannot write " + file_.path + ": " + (why != nullptr ? why : "giflib failed"));
  }
  void Check(int e) {
    if (e != GIF_OK) Fail(GifErrorString(gif_->Error));
  }

  // Writes the pending picture, shown until `until`: only the rectangle in
  // which it differs from what is shown (at least one pixel, as a frame needs).
  void WritePending(Nanos until) {
    int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
    for (int y = 0; y < height_; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
      for (int x = 0; x < width_; ++x) {
        if (pending_[row + static_cast<std::size_t>(x)] == shown_[row + static_cast<std::size_t>(x)] && !first_) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
    if (x1 < 0) x0 = x1 = y0 = y1 = 0;
    first_ = false;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>(Centis(until) - Centis(pendingAt_));
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    std::size_t length = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    Check(EGifPutImageDesc(gif_.get(), x0, y0, w, h, false, nullptr));
    for (int y = y0; y <= y1; ++y) {
      GifByteType* line = pending_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(x0);
      Check(EGifPutLine(gif_.get(), line, w));
    }
    shown_.swap(pending_);
    pending_ = shown_;
    havePending_ = false;
  }

  EncoderTarget file_;
  std::unique_ptr<GifFileType, GifClose> gif_;
  int width_ = 0, height_ = 0;
  PaletteIndex index_;
  std::vector<GifByteType> shown_, pending_;
  bool havePending_ = false, first_ = true;
  Nanos pendingAt_ = 0;
  std::string writeError_;
};

}  // namespace

std::unique_ptr<FilmEncoder> OpenGifFilm(const EncoderTarget& target) { return std::make_unique<GifFilm>(target); }

}  // namespace pc::film
