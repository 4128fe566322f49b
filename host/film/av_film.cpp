#include "host/film/av_film.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/film/film_error.h"

namespace pc::film {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
// avformat_free_context leaves the output open, so it is closed first. After a complete Finish pb
// is already null.
struct FormatFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb != nullptr) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

// A frame held without a new picture is shown again this often, so that
// players can seek in long still stretches (a title waiting for a key).
constexpr std::int64_t HoldTicks = FrameRate;
// A key frame at least this often.
constexpr std::int64_t KeyTicks = 5 * FrameRate;

// What each quality asks of the encoders: a video quality (the constant rate
// factor: lower keeps more) and a sound rate.
struct QualitySettings {
  const char* h264Crf;
  const char* vp9Crf;
  std::int64_t aacRate, opusRate;
};
QualitySettings SettingsOf(Quality quality) {
  switch (quality) {
    case Quality::Low:
      return {"28", "40", 64000, 32000};
    case Quality::High:
      return {"14", "20", 192000, 128000};
    case Quality::Medium:
      break;
  }
  return {"20", "30", 128000, 64000};
}

const AVCodec* FindEncoder(const char* name, const char* film) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) {
    throw FilmError(std::string("this machine's FFmpeg (libavcodec) has no ") + name + " encoder, which " + film +
                    " films need");
  }
  return codec;
}

class AvFilm final : public FilmEncoder {
 public:
  AvFilm(const EncoderTarget& target, FilmKind kind, const EncoderOptions& options)
      : kind_(kind), options_(options), file_(target) {
    // The libraries' notes (the encoder's settings, its statistics) are not the user's business; errors come as FilmError.
    av_log_set_level(AV_LOG_QUIET);
    const bool mp4 = kind == FilmKind::Mp4;
    const char* name = mp4 ? "MP4" : "WebM";
    videoCodec_ = FindEncoder(mp4 ? "libx264" : "libvpx-vp9", name);
    if (options.sound) audioCodec_ = FindEncoder(mp4 ? "aac" : "libopus", name);
  }

  void Start(const FilmPicture& picture) override {
    width_ = picture.width;
    height_ = picture.height;
    av_reduce(&aspect_.num, &aspect_.den, picture.aspectWidth, picture.aspectHeight, 1 << 16);
    fullColour_ = picture.fullColour;
    const std::string url = file_.OpenName();
    AVFormatContext* format = nullptr;
    int e = avformat_alloc_output_context2(&format, nullptr, kind_ == FilmKind::Mp4 ? "mp4" : "webm", url.c_str());
    if (e < 0) Fail("cannot start the film", e);
    format_.reset(format);
    OpenVideo();
    if (audioCodec_ != nullptr) OpenAudio();
    e = avio_open(&format_->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (e < 0) Fail("cannot write", e);
    AVDictionary* muxOptions = nullptr;
    // The index first, so that a browser plays the film while it loads.
    if (kind_ == FilmKind::Mp4) av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    e = avformat_write_header(format_.get(), &muxOptions);
    av_dict_free(&muxOptions);
    if (e < 0) Fail("cannot write", e);
    packet_.reset(av_packet_alloc());
  }

  void Frame(Nanos at, const std::uint32_t* pixels) override {
    // Repeats for a long hold come first, while picture_ still has the old pixels: after a picture
    // at 0 s, one at 3.5 s brings repeats at 1, 2 and 3 s. A gap of exactly one second brings
    // none.
    std::int64_t tick = TickOf(at);
    // The frame held so far is shown again where players need one.
    while (lastTick_ >= 0 && tick - lastTick_ > HoldTicks) EncodePicture(lastTick_ + HoldTicks);
    // The encoder needs rising times. Two pictures that round to the same tick, say 10, go in at
    // 10 and 11.
    if (tick <= lastTick_) tick = lastTick_ + 1;
    const std::uint8_t* src[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
    const int srcStride[1] = {width_ * 4};
    // The encoder may still hold a reference to the last picture's buffer; this gives picture_ a
    // buffer of its own before the pixels are overwritten.
    Check(av_frame_make_writable(picture_.get()), "cannot encode");
    sws_scale(scale_.get(), src, srcStride, 0, height_, picture_->data, picture_->linesize);
    EncodePicture(tick);
  }

  void Sound(const float* samples, std::size_t count) override {
    if (!audio_) return;
    pendingSound_.insert(pendingSound_.end(), samples, samples + count);
    std::size_t used = 0;
    while (pendingSound_.size() - used >= static_cast<std::size_t>(audioFrameSize_)) {
      EncodeSound(pendingSound_.data() + used, audioFrameSize_);
      used += static_cast<std::size_t>(audioFrameSize_);
    }
    pendingSound_.erase(pendingSound_.begin(), pendingSound_.begin() + static_cast<std::ptrdiff_t>(used));
  }

  void Finish(Nanos end) override {
    const std::int64_t endTick = std::max<std::int64_t>(TickOf(end), lastTick_ + 1);
    while (lastTick_ >= 0 && endTick - lastTick_ > HoldTicks) EncodePicture(lastTick_ + HoldTicks);
    // The last picture once more at the end, so that the film lasts until then.
    if (lastTick_ >= 0 && endTick > lastTick_ + 1) EncodePicture(endTick - 1);
    if (audio_ && !pendingSound_.empty()) {
      // The last block of sound filled with silence to the encoder's size.
      pendingSound_.resize(static_cast<std::size_t>(audioFrameSize_), 0.0f);
      EncodeSound(pendingSound_.data(), audioFrameSize_);
      pendingSound_.clear();
    }
    Drain(video_.get(), videoStream_, nullptr);
    if (audio_) Drain(audio_.get(), audioStream_, nullptr);
    Check(av_write_trailer(format_.get()), "cannot write");
    avio_flush(format_->pb);
    if (format_->pb->error < 0) Fail("cannot write", format_->pb->error);
    Check(avio_closep(&format_->pb), "cannot write");
  }

 private:
  [[noreturn]] void Fail(const std::string& what, int code) {
    throw FilmError(what + " " + file_.path + ": " + AvError(code));
  }
  void Check(int code, const char* what) {
    if (code < 0) Fail(what, code);
  }

  static std::int64_t TickOf(Nanos at) {
    // Rounds to the nearest tick; at 60 ticks a second, 25 ms would be 1.5 and give 2. The long
    // double keeps the product from overflowing 64 bits.
    return std::llround(static_cast<long double>(at) * FrameRate / NanosPerSecond);
  }

  void OpenVideo() {
    video_.reset(avcodec_alloc_context3(videoCodec_));
    AVCodecContext* c = video_.get();
    c->width = width_;
    c->height = height_;
    c->time_base = {1, FrameRate};
    c->framerate = {FrameRate, 1};
    // Text's strokes are a pixel of the screen wide, in colours of their
    // own: with the colour of every pixel kept (4:4:4), each keeps its
    // palette colour through the codec and the player; with it shared by
    // 2x2 pixels, the players' blend of neighbouring colours gives the
    // strokes' edges other ones. Graphics' wider areas keep theirs at 4:2:0,
    // which more players take.
    c->pix_fmt = fullColour_ ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
    c->sample_aspect_ratio = aspect_;
    c->gop_size = static_cast<int>(KeyTicks);
    c->thread_count = options_.threads;
    // sws's conversion is BT.601's; the film says so, so that players convert back alike.
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    c->color_range = AVCOL_RANGE_MPEG;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    const QualitySettings quality = SettingsOf(options_.quality);
    if (kind_ == FilmKind::Mp4) {
      // Screens of flat colours and sharp edges: a fast preset loses little
      // on them, and the quality is that of a clear picture.
      av_dict_set(&opts, "preset", "veryfast", 0);
      av_dict_set(&opts, "tune", "animation", 0);
      av_dict_set(&opts, "crf", quality.h264Crf, 0);
    } else {
      av_dict_set(&opts, "deadline", "realtime", 0);
      av_dict_set(&opts, "cpu-used", "8", 0);
      av_dict_set(&opts, "row-mt", "1", 0);
      av_dict_set(&opts, "crf", quality.vp9Crf, 0);
      av_dict_set(&opts, "b", "0", 0);
      // The realtime deadline looks at no frame ahead (no alternate
      // reference), so frames held for it would only take memory: 25 of
      // them by default, 150 MB for a text film.
      av_dict_set(&opts, "lag-in-frames", "0", 0);
    }
    int e = avcodec_open2(c, videoCodec_, &opts);
    av_dict_free(&opts);
    if (e < 0) Fail("cannot start the video encoder for", e);
    videoStream_ = avformat_new_stream(format_.get(), nullptr);
    if (videoStream_ == nullptr) Fail("cannot start the film", AVERROR(ENOMEM));
    videoStream_->time_base = c->time_base;
    videoStream_->sample_aspect_ratio = aspect_;
    Check(avcodec_parameters_from_context(videoStream_->codecpar, c), "cannot start the film");

    picture_.reset(av_frame_alloc());
    picture_->format = c->pix_fmt;
    picture_->width = width_;
    picture_->height = height_;
    Check(av_frame_get_buffer(picture_.get(), 0), "cannot start the film");
    scale_.reset(sws_getContext(width_, height_, AV_PIX_FMT_BGR0, width_, height_, c->pix_fmt, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                nullptr, nullptr));
    if (!scale_) Fail("cannot start the film", AVERROR(EINVAL));
  }

  void OpenAudio() {
    audio_.reset(avcodec_alloc_context3(audioCodec_));
    AVCodecContext* c = audio_.get();
    c->sample_rate = AudioRate;
    av_channel_layout_default(&c->ch_layout, 1);
    // The encoder's own sample format, float where it takes one.
    c->sample_fmt = audioCodec_->sample_fmts != nullptr ? audioCodec_->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = audioCodec_->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP) c->sample_fmt = *f;
    }
    const QualitySettings quality = SettingsOf(options_.quality);
    c->bit_rate = kind_ == FilmKind::Mp4 ? quality.aacRate : quality.opusRate;
    c->time_base = {1, AudioRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* opts = nullptr;
    // FFmpeg's AAC encoder puts noise in place of the bands it finds noisy,
    // and a square wave's many harmonics look so to it: that noise is off.
    if (kind_ == FilmKind::Mp4) av_dict_set(&opts, "aac_pns", "0", 0);
    // libopus left to itself spends half as much again as asked on a
    // square wave's harmonics; constrained, it keeps to the rate.
    if (kind_ == FilmKind::WebM) av_dict_set(&opts, "vbr", "constrained", 0);
    int e = avcodec_open2(c, audioCodec_, &opts);
    av_dict_free(&opts);
    if (e < 0) Fail("cannot start the sound encoder for", e);
    audioFrameSize_ = c->frame_size > 0 ? c->frame_size : 1024;
    // Opus's first packet begins its encoder's delay (6.5 ms) before the
    // first sample, and WebM says that delay once more (its CodecDelay,
    // which players take off every time stamp): stamped from the first
    // sample on instead, the sound plays in step with the pictures. (MP4
    // says AAC's delay in its edit list alone.)
    if (kind_ == FilmKind::WebM) soundStart_ = c->initial_padding;
    audioStream_ = avformat_new_stream(format_.get(), nullptr);
    if (audioStream_ == nullptr) Fail("cannot start the film", AVERROR(ENOMEM));
    audioStream_->time_base = c->time_base;
    Check(avcodec_parameters_from_context(audioStream_->codecpar, c), "cannot start the film");

    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    e = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, AudioRate, &mono, AV_SAMPLE_FMT_FLT, AudioRate, 0,
                            nullptr);
    resample_.reset(swr);
    if (e < 0 || (e = swr_init(swr)) < 0) Fail("cannot start the sound encoder for", e);
    block_.reset(av_frame_alloc());
    block_->format = c->sample_fmt;
    block_->nb_samples = audioFrameSize_;
    block_->sample_rate = AudioRate;
    Check(av_channel_layout_copy(&block_->ch_layout, &c->ch_layout), "cannot start the film");
    Check(av_frame_get_buffer(block_.get(), 0), "cannot start the film");
  }

  void EncodePicture(std::int64_t tick) {
    picture_->pts = tick;
    // lastKey_ starts at -1, so the first picture is a key frame. Repeated pictures count as well,
    // so a long still stretch gets key frames too.
    picture_->pict_type = tick - lastKey_ >= KeyTicks || lastKey_ < 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (picture_->pict_type == AV_PICTURE_TYPE_I) lastKey_ = tick;
    lastTick_ = tick;
    Drain(video_.get(), videoStream_, picture_.get());
  }

  void EncodeSound(const float* samples, int count) {
    Check(av_frame_make_writable(block_.get()), "cannot encode");
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
    int n = swr_convert(resample_.get(), block_->data, count, in, count);
    if (n < 0) Fail("cannot encode", n);
    block_->nb_samples = count;
    block_->pts = soundStart_ + soundSamples_;
    soundSamples_ += count;
    Drain(audio_.get(), audioStream_, block_.get());
  }

  // Hands `frame` to the encoder (nullptr: the end) and writes the packets it gives.
  void Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    // Each call reads packets until the encoder wants more input, so the encoder is ready to
    // accept the next frame.
    Check(avcodec_send_frame(codec, frame), "cannot encode");
    for (;;) {
      int e = avcodec_receive_packet(codec, packet_.get());
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
      Check(e, "cannot encode");
      av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      // This takes over the packet's data and leaves packet_ blank for the next round. It may hold
      // packets back to put the two streams in time order.
      Check(av_interleaved_write_frame(format_.get(), packet_.get()), "cannot write");
      if (format_->pb->error < 0) Fail("cannot write", format_->pb->error);
    }
  }

  FilmKind kind_;
  EncoderOptions options_;
  EncoderTarget file_;
  const AVCodec* videoCodec_ = nullptr;
  const AVCodec* audioCodec_ = nullptr;
  int width_ = 0, height_ = 0;
  AVRational aspect_{1, 1};
  bool fullColour_ = false;
  std::unique_ptr<AVFormatContext, FormatFree> format_;
  std::unique_ptr<AVCodecContext, CodecContextFree> video_, audio_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  std::unique_ptr<AVFrame, FrameFree> picture_, block_;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  std::unique_ptr<SwsContext, ScaleFree> scale_;
  std::unique_ptr<SwrContext, ResampleFree> resample_;
  int audioFrameSize_ = 1024;
  std::vector<float> pendingSound_;
  std::int64_t soundSamples_ = 0;
  std::int64_t soundStart_ = 0;  // the stamp of the first sample
  std::int64_t lastTick_ = -1, lastKey_ = -1;
};

}  // namespace

std::unique_ptr<FilmEncoder> OpenAvFilm(const EncoderTarget& target, FilmKind kind, const EncoderOptions& options) {
  return std::make_unique<AvFilm>(target, kind, options);
}

}  // namespace pc::film
