/*
 * Encodes a film as a lossless, looping WebP animation with libwebp. Start prepares the encoder
 * and one picture buffer; Frame refills that buffer and adds it under a rising time in
 * milliseconds. Finish marks the end, assembles the whole film in memory and writes it in one
 * call, so file_ gets no bytes before then. A result that came out as a still image is first
 * rebuilt as an animation, to keep its length. Sound is dropped.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>

#include "host/film/animation_films.h"
#include "host/film/film_error.h"

namespace pc::film {
namespace {

struct AnimEncoderFree {
  void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};
struct MuxFree {
  void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};
struct WebPDataFreeBytes {
  void operator()(std::uint8_t* bytes) const { WebPFree(bytes); }
};

// Rounds to the nearest millisecond, halves upwards: 1.5 ms gives 2, 1.4 ms gives 1.
int Millis(Nanos at) { return static_cast<int>((at + NanosPerMilli / 2) / NanosPerMilli); }

class WebpFilm final : public FilmEncoder {
 public:
  explicit WebpFilm(const EncoderTarget& target) : file_(target) {}
  // picture_ starts zeroed, so there is nothing to free here when Start failed before allocating
  // it.
  ~WebpFilm() override { WebPPictureFree(&picture_); }

  void Start(const FilmPicture& picture) override {
    const int width = picture.width, height = picture.height;
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) Fail("libwebp is not the version this was built with");
    // Zero means that the animation repeats without end.
    options.anim_params.loop_count = 0;
    // Keeps the encoder from choosing lossy frames, so that the lossless setting below holds.
    options.allow_mixed = 0;
    options.kmax = 5 * FrameRate;  // a key frame now and then keeps the decoder's work small
    options.kmin = options.kmax / 2;
    encoder_.reset(WebPAnimEncoderNew(width, height, &options));
    if (!encoder_) Fail("cannot start the encoder");
    if (!WebPConfigInit(&config_) || !WebPPictureInit(&picture_)) Fail("libwebp is not the version this was built with");
    // Lossless: a screen of 16 colours is stored as its palette and the
    // frames' changed rectangles.
    config_.lossless = 1;
    // For lossless pictures, method and quality trade encoding time against file size; the colours
    // stay exact.
    config_.method = 2;
    config_.quality = 50;
    // Set together with the size before WebPPictureAlloc, which then allocates the argb buffer
    // that Frame fills.
    picture_.use_argb = 1;
    picture_.width = width;
    picture_.height = height;
    if (!WebPPictureAlloc(&picture_)) Fail("out of memory");
  }

  void Frame(Nanos at, const std::uint32_t* pixels) override {
    // Times must rise: if the last frame was at 33 and this one rounds to 33 too, it goes to 34.
    // lastMs_ starts at -1, so the first frame may be at 0.
    int ms = std::max(Millis(at), lastMs_ + 1);
    const std::size_t w = static_cast<std::size_t>(picture_.width);
    for (int y = 0; y < picture_.height; ++y) {
      const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * w;
      // The source rows are packed, but the picture's rows are argb_stride pixels apart, so both
      // row starts are worked out separately.
      std::uint32_t* dst = picture_.argb + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.argb_stride);
      // The top byte of the source carries no alpha; setting it makes the pixel opaque.
      for (std::size_t x = 0; x < w; ++x) dst[x] = src[x] | 0xFF000000u;
    }
    if (!WebPAnimEncoderAdd(encoder_.get(), &picture_, ms, &config_)) Fail(WebPAnimEncoderGetError(encoder_.get()));
    lastMs_ = ms;
  }

  void Sound(const float*, std::size_t) override {}

  void Finish(Nanos end) override {
    int ms = std::max(Millis(end), lastMs_ + 1);
    // A null picture adds no frame: its time ends the last one, which would otherwise have no
    // known duration.
    if (!WebPAnimEncoderAdd(encoder_.get(), nullptr, ms, nullptr)) Fail(WebPAnimEncoderGetError(encoder_.get()));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder_.get(), &data)) Fail(WebPAnimEncoderGetError(encoder_.get()));
    try {
      // KeepLength may put other bytes into data, so both ways out below clear whatever it holds
      // by then.
      if (IsStill(data)) KeepLength(data, ms);
      file_.Write(data.bytes, data.size);
    } catch (...) {
      WebPDataClear(&data);
      throw;
    }
    WebPDataClear(&data);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) { throw FilmError("cannot write " + file_.path + ": " + why); }

  static bool IsStill(const WebPData& data) {
    // The 0 makes the mux refer to data without copying, so data must outlive it. Bytes that
    // cannot be read count as not still and are written as they are.
    std::unique_ptr<WebPMux, MuxFree> mux(WebPMuxCreate(&data, 0));
    std::uint32_t flags = 0;
    return mux && WebPMuxGetFeatures(mux.get(), &flags) == WEBP_MUX_OK && (flags & ANIMATION_FLAG) == 0;
  }

  // A film whose picture never changed is one frame, which the encoder
  // writes as a still image, and a still image has no length: it is made an
  // animation again, of its picture and, for the end of its `lengthMs`, one
  // pixel of it over itself, which changes nothing.
  void KeepLength(WebPData& data, int lengthMs) {
    std::unique_ptr<WebPMux, MuxFree> still(WebPMuxCreate(&data, 0));
    WebPMuxFrameInfo image{};
    if (!still || WebPMuxGetFrame(still.get(), 1, &image) != WEBP_MUX_OK) Fail("cannot read its own picture");
    // WebPMuxGetFrame hands out its own copy of the bitstream, which the caller must free.
    std::unique_ptr<std::uint8_t, WebPDataFreeBytes> imageBytes(const_cast<std::uint8_t*>(image.bitstream.bytes));
    std::uint8_t* pixelBytes = nullptr;
    const std::size_t pixelSize =
        WebPEncodeLosslessBGRA(reinterpret_cast<const std::uint8_t*>(picture_.argb), 1, 1, 4, &pixelBytes);
    std::unique_ptr<std::uint8_t, WebPDataFreeBytes> pixel(pixelBytes);
    if (pixelSize == 0) Fail("out of memory");

    std::unique_ptr<WebPMux, MuxFree> film(WebPMuxNew());
    if (!film) Fail("out of memory");
    const WebPMuxAnimParams params{0xFFFFFFFFu, 0};
    // The two durations add up to lengthMs: 3000 splits into 2900 and 100, 60 into 30 and 30.
    const int tail = std::max(1, std::min(100, lengthMs / 2));
    WebPMuxFrameInfo whole{image.bitstream, 0, 0, lengthMs - tail, WEBP_CHUNK_ANMF, WEBP_MUX_DISPOSE_NONE,
                           WEBP_MUX_NO_BLEND, {}};
    WebPMuxFrameInfo last{{pixel.get(), pixelSize}, 0, 0, tail, WEBP_CHUNK_ANMF, WEBP_MUX_DISPOSE_NONE,
                          WEBP_MUX_NO_BLEND, {}};
    WebPData assembled;
    WebPDataInit(&assembled);
    // The 1 passed to WebPMuxPushFrame has the mux copy the frame's bytes, so it does not depend
    // on imageBytes and pixel.
    if (WebPMuxSetCanvasSize(film.get(), picture_.width, picture_.height) != WEBP_MUX_OK ||
        WebPMuxSetAnimationParams(film.get(), &params) != WEBP_MUX_OK ||
        WebPMuxPushFrame(film.get(), &whole, 1) != WEBP_MUX_OK || WebPMuxPushFrame(film.get(), &last, 1) != WEBP_MUX_OK ||
        WebPMuxAssemble(film.get(), &assembled) != WEBP_MUX_OK) {
      Fail("cannot make a film of one picture");
    }
    // The old bytes go only once the new film is assembled: a Fail above leaves data intact for
    // Finish to clear.
    WebPDataClear(&data);
    data = assembled;
  }

  EncoderTarget file_;
  std::unique_ptr<WebPAnimEncoder, AnimEncoderFree> encoder_;
  WebPConfig config_{};
  WebPPicture picture_{};
  int lastMs_ = -1;
};

}  // namespace

std::unique_ptr<FilmEncoder> OpenWebpFilm(const EncoderTarget& target) { return std::make_unique<WebpFilm>(target); }

}  // namespace pc::film
