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

// Rounds to the nearest hundredth of a second, the unit of GIF delays.
Nanos Centis(Nanos at) { return (at + 5 * NanosPerMilli) / (10 * NanosPerMilli); }

// The palette index of a pixel: the colour itself, or the nearest of the 16
// for a pixel the scaling mixed.
class PaletteIndex {
 public:
  // Drops the top byte, then takes the smallest squared distance in red, green and blue; on a tie
  // the lower index wins. Answers are remembered, so the search runs once for each distinct
  // colour.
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

// The longest delay a frame can say, in centiseconds (about 11 minutes).
constexpr int LongestDelay = 65535;

class GifFilm final : public FilmEncoder {
 public:
  explicit GifFilm(const EncoderTarget& target) : file_(target) {}

  void Start(const FilmPicture& picture) override {
    width_ = picture.width;
    height_ = picture.height;
    int error = 0;
    gif_.reset(EGifOpen(this, &GifFilm::Output, &error));
    if (!gif_) Fail(GifErrorString(error));
    EGifSetGifVersion(gif_.get(), true);
    std::array<GifColorType, 16> colours{};
    for (std::size_t i = 0; i < 16; ++i) colours[i] = {VgaPalette[i].r, VgaPalette[i].g, VgaPalette[i].b};
    ColorMapObject* map = GifMakeMapObject(16, colours.data());
    if (map == nullptr) Fail("out of memory");
    int e = EGifPutScreenDesc(gif_.get(), width_, height_, 4, 0, map);
    GifFreeMapObject(map);
    Check(e);
    // Played in a loop, as pictures on a page are.
    const GifByteType loop[3] = {1, 0, 0};
    Check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
    Check(EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0"));
    Check(EGifPutExtensionBlock(gif_.get(), 3, loop));
    Check(EGifPutExtensionTrailer(gif_.get()));
    const std::size_t size = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    shown_.assign(size, 0);
    pending_.assign(size, 0);
  }

  void Frame(Nanos at, const std::uint32_t* pixels) override {
    if (havePending_ && at - pendingAt_ >= ShortestFrame) TakePending();
    if (!havePending_) pendingAt_ = at;
    for (std::size_t i = 0; i < pending_.size(); ++i) pending_[i] = index_(pixels[i]);
    havePending_ = true;
  }

  void Sound(const float*, std::size_t) override {}

  void Finish(Nanos end) override {
    if (havePending_) TakePending();
    if (haveHeld_) WriteHeld(std::max(end, heldAt_ + ShortestFrame));
    int error = 0;
    if (EGifCloseFile(gif_.release(), &error) != GIF_OK) Fail(GifErrorString(error));
    if (!writeError_.empty()) throw FilmError(writeError_);
  }

 private:
  struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
  };

  // Called from inside giflib, whose C code an exception must not cross: the message is kept and 0
  // returned as a failed write. After one failure nothing more is written.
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

  // The pending picture becomes the next frame: only the rectangle in which
  // it differs from what is shown. A picture that differs nowhere (the
  // palette's colours alike where the pixels were not, a change undone
  // within a frame's shortest time) is no frame: the one shown lasts on.
  void TakePending() {
    havePending_ = false;
    Area a{width_, height_, -1, -1};
    for (int y = 0; y < height_; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
      for (int x = 0; x < width_; ++x) {
        if (pending_[row + static_cast<std::size_t>(x)] == shown_[row + static_cast<std::size_t>(x)] && haveHeld_) continue;
        a.x0 = std::min(a.x0, x);
        a.x1 = std::max(a.x1, x);
        a.y0 = std::min(a.y0, y);
        a.y1 = std::max(a.y1, y);
      }
    }
    if (a.x1 < 0) return;
    // The frame shown so far lasts until this one: now its delay is known.
    if (haveHeld_) WriteHeld(pendingAt_);
    shown_.swap(pending_);
    held_ = a;
    heldAt_ = pendingAt_;
    haveHeld_ = true;
  }

  // Writes the frame held (its area of what is shown), shown until `until`.
  // A delay longer than a frame can say goes on in frames of one pixel
  // that change nothing.
  void WriteHeld(Nanos until) {
    auto delay = static_cast<long long>(Centis(until) - Centis(heldAt_));
    WriteFrame(held_, static_cast<int>(std::min<long long>(delay, LongestDelay)));
    for (delay -= LongestDelay; delay > 0; delay -= LongestDelay) {
      WriteFrame({}, static_cast<int>(std::min<long long>(delay, LongestDelay)));
    }
  }

  void WriteFrame(const Area& a, int delay) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    std::size_t length = EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
    const int w = a.x1 - a.x0 + 1, h = a.y1 - a.y0 + 1;
    Check(EGifPutImageDesc(gif_.get(), a.x0, a.y0, w, h, false, nullptr));
    for (int y = a.y0; y <= a.y1; ++y) {
      GifByteType* line = shown_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(a.x0);
      Check(EGifPutLine(gif_.get(), line, w));
    }
  }

  EncoderTarget file_;
  std::unique_ptr<GifFileType, GifClose> gif_;
  int width_ = 0, height_ = 0;
  PaletteIndex index_;
  std::vector<GifByteType> shown_, pending_;  // what the frames so far show; the next picture
  bool havePending_ = false;
  Nanos pendingAt_ = 0;
  bool haveHeld_ = false;  // the last frame taken, not written until its delay is known
  Area held_;
  Nanos heldAt_ = 0;
  std::string writeError_;
};

}  // namespace

std::unique_ptr<FilmEncoder> OpenGifFilm(const EncoderTarget& target) { return std::make_unique<GifFilm>(target); }

}  // namespace pc::film
