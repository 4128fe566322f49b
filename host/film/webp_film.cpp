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

int Millis(Nanos at) { return static_cast<int>((at + NanosPerMilli / 2) / NanosPerMilli); }

class WebpFilm final : public FilmEncoder {
 public:
  explicit WebpFilm(const EncoderTarget& target) : file_(target) {}
  ~WebpFilm() override { WebPPictureFree(&picture_); }

  void Start(int width, int height) override {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) Fail("libwebp is not the version this was built with");
    options.anim_params.loop_count = 0;
    options.allow_mixed = 0;
    options.kmax = 5 * FrameRate;  // a key frame now and then keeps the decoder's work small
    options.kmin = options.kmax / 2;
    encoder_.reset(WebPAnimEncoderNew(width, height, &options));
    if (!encoder_) Fail("cannot start the encoder");
    if (!WebPConfigInit(&config_) || !WebPPictureInit(&picture_)) Fail("libwebp is not the version this was built with");
    // Lossless: a screen of 16 colours is stored as its palette and the
    // frames' changed rectangles.
    config_.lossless = 1;
    config_.method = 2;
    config_.quality = 50;
    picture_.use_argb = 1;
    picture_.width = width;
    picture_.height = height;
    if (!WebPPictureAlloc(&picture_)) Fail("out of memory");
  }

  void Frame(Nanos at, const std::uint32_t* pixels) override {
    int ms = std::max(Millis(at), lastMs_ + 1);
    const std::size_t w = static_cast<std::size_t>(picture_.width);
    for (int y = 0; y < picture_.height; ++y) {
      const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * w;
      std::uint32_t* dst = picture_.argb + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.argb_stride);
      for (std::size_t x = 0; x < w; ++x) dst[x] = src[x] | 0xFF000000u;
    }
    if (!WebPAnimEncoderAdd(encoder_.get(), &picture_, ms, &config_)) Fail(WebPAnimEncoderGetError(encoder_.get()));
    lastMs_ = ms;
  }

  void Sound(const float*, std::size_t) override {}

  void Finish(Nanos end) override {
    int ms = std::max(Millis(end), lastMs_ + 1);
    if (!WebPAnimEncoderAdd(encoder_.get(), nullptr, ms, nullptr)) Fail(WebPAnimEncoderGetError(encoder_.get()));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder_.get(), &data)) Fail(WebPAnimEncoderGetError(encoder_.get()));
    try {
      file_.Write(data.bytes, data.size);
    } catch (...) {
      WebPDataClear(&data);
      throw;
    }
    WebPDataClear(&data);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) { throw FilmError("cannot write " + file_.path + ": " + why); }

  EncoderTarget file_;
  std::unique_ptr<WebPAnimEncoder, AnimEncoderFree> encoder_;
  WebPConfig config_{};
  WebPPicture picture_{};
  int lastMs_ = -1;
};

}  // namespace

std::unique_ptr<FilmEncoder> OpenWebpFilm(const EncoderTarget& target) { return std::make_unique<WebpFilm>(target); }

}  // namespace pc::film
