/*
 * Reads a finished film back into pictures and sound, so that tests can look at what was really
 * written. DecodeFilm chooses a reader by the ending of the name, and the reader fills a Decoded
 * with one picture per asked moment, the number of frames and the length; sound comes from the
 * video reader alone. Moments are in seconds. A frame is shown from its start up to, but not
 * including, its end, and TakeFrames copies it to the moments in that span. A moment that no frame
 * covers keeps an empty picture. Input that cannot be opened or read throws std::runtime_error.
 */
#include "tests/film/film_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <gif_lib.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace film_test {
namespace {

using test_support::RgbImage;

// Takes `picture` as the frame shown at each asked moment in [start, end).
void TakeFrames(const std::vector<double>& moments, double start, double end, const RgbImage& picture,
                Decoded& out) {
  for (std::size_t i = 0; i < moments.size(); ++i) {
    // The end is left out so that neighbouring frames never claim the same moment: with frames at
    // [0, 0.5) and [0.5, 1), 0.5 belongs to the second. The moments need no order and may repeat.
    if (moments[i] >= start && moments[i] < end) out.frames[i] = picture;
  }
}

RgbImage FromRgba(const std::uint8_t* rgba, int width, int height) {
  RgbImage image{width, height, {}};
  image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  // Copies three of each four bytes and drops alpha, so pixel 2 moves from byte 8 to byte 6. The
  // rows must follow one another without padding.
  for (std::size_t i = 0; i < image.rgb.size() / 3; ++i) std::memcpy(&image.rgb[i * 3], rgba + i * 4, 3);
  return image;
}

void Check(int code, const char* what) {
  // The libav calls report errors as negative numbers. Zero and above is success, which includes a
  // stream index.
  if (code < 0) throw std::runtime_error(what);
}

}  // namespace

// Feeds packets in file order to the decoder of their stream, collects the frames that come out
// and flushes both decoders at the end. A film without sound is accepted, one without a picture is
// not.
Decoded DecodeVideo(const std::string& path, const std::vector<double>& moments) {
  Decoded out;
  out.frames.resize(moments.size());
  // Must be null, so that avformat_open_input allocates the context itself. On failure it leaves
  // nothing to free, so the owner is set up only after the check.
  AVFormatContext* format = nullptr;
  Check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "cannot open the film");
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatOwner(
      format, [](AVFormatContext* f) { avformat_close_input(&f); });
  Check(avformat_find_stream_info(format, nullptr), "no streams");
  const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // Not checked like the video stream: a negative index just means there is no sound.
  const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  Check(v, "no video");
  // An unknown ratio has a zero in it, and then the defaults of Decoded stand.
  if (const AVRational sar = av_guess_sample_aspect_ratio(format, format->streams[v], nullptr); sar.num > 0 && sar.den > 0) {
    out.aspectWidth = sar.num;
    out.aspectHeight = sar.den;
  }
  // The duration is in millionths of a second, so 2500000 becomes 2.5. An unknown duration is
  // negative and gives 0.
  out.length = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0;
  auto openDecoder = [&](int stream) {
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    if (codec == nullptr) throw std::runtime_error("no decoder");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, format->streams[stream]->codecpar);
    c->pkt_timebase = format->streams[stream]->time_base;
    Check(avcodec_open2(c, codec, nullptr), "cannot open the decoder");
    return std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)>(c, [](AVCodecContext* x) {
      avcodec_free_context(&x);
    });
  };
  auto video = openDecoder(v);
  // The decltype only names the pointer type, so no second video decoder is opened there.
  auto audio = a >= 0 ? openDecoder(a) : decltype(openDecoder(v))(nullptr, nullptr);
  if (audio) out.rate = audio->sample_rate;
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  const double videoBase = av_q2d(format->streams[v]->time_base);

  // Frames come in presentation order; each is shown until the next. A
  // frame is made RGB only when a moment asked for falls in its time.
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> shown(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  double shownAt = 0;
  bool haveShown = false;
  auto takeShown = [&](double until) {
    // When the first frame arrives there is none before it to take.
    if (!haveShown) return;
    if (std::none_of(moments.begin(), moments.end(), [&](double m) { return m >= shownAt && m < until; })) return;
    AVFrame* f = shown.get();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height) * 4);
    // The size is the same on both sides, so only the pixel format changes.
    SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    std::uint8_t* dst[1] = {rgba.data()};
    // Exactly four bytes a pixel with no padding, the layout FromRgba expects.
    int stride[1] = {f->width * 4};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
    sws_freeContext(sws);
    TakeFrames(moments, shownAt, until, FromRgba(rgba.data(), f->width, f->height), out);
  };
  bool anyVideo = false, anyAudio = false;
  auto takeVideo = [&](AVFrame* f) {
    // Timestamps count in units of the stream's time base, and multiplying by it gives seconds.
    double at = static_cast<double>(f->best_effort_timestamp) * videoBase;
    if (!anyVideo) out.firstPicture = at;
    anyVideo = true;
    // Has to come before shown and shownAt are replaced: only now is it known when the previous
    // frame ends.
    takeShown(at);
    // av_frame_ref needs an empty target, so the old reference is released first. The new one
    // keeps the pixels alive while the decoder reuses its frame.
    av_frame_unref(shown.get());
    av_frame_ref(shown.get(), f);
    shownAt = at;
    haveShown = true;
    ++out.frameCount;
  };
  auto takeAudio = [&](AVFrame* f) {
    if (!anyAudio) out.firstSound = static_cast<double>(f->best_effort_timestamp) * av_q2d(format->streams[a]->time_base);
    anyAudio = true;
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // Converts to mono floats at the same sample rate, so the number of samples going in equals
    // the number coming out and the resize below can rely on it.
    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, f->sample_rate, &f->ch_layout,
                        static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    swr_init(swr);
    std::size_t at = out.sound.size();
    out.sound.resize(at + static_cast<std::size_t>(f->nb_samples));
    // Taken after the resize, which may have moved the buffer.
    std::uint8_t* dst[1] = {reinterpret_cast<std::uint8_t*>(out.sound.data() + at)};
    swr_convert(swr, dst, f->nb_samples, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    swr_free(&swr);
  };
  auto drain = [&](AVCodecContext* c, bool isVideo) {
    // A packet can yield no frame, one or several, so this reads until the decoder has none left
    // to give.
    while (avcodec_receive_frame(c, frame.get()) == 0) {
      if (isVideo) {
        takeVideo(frame.get());
      } else {
        takeAudio(frame.get());
      }
    }
  };
  while (av_read_frame(format, packet.get()) >= 0) {
    // Counts the packed size as stored in the file, not the decoded samples.
    if (packet->stream_index == a) out.soundBytes += static_cast<std::size_t>(packet->size);
    if (packet->stream_index == v || (a >= 0 && packet->stream_index == a)) {
      AVCodecContext* c = packet->stream_index == v ? video.get() : audio.get();
      // The decoder was drained after the packet before, so it has room and a negative result here
      // is a real error.
      Check(avcodec_send_packet(c, packet.get()), "cannot decode");
      drain(c, packet->stream_index == v);
    }
    av_packet_unref(packet.get());
  }
  // A null packet tells the decoder that the stream is over, which makes it give out the frames it
  // still held back.
  avcodec_send_packet(video.get(), nullptr);
  drain(video.get(), true);
  if (audio) {
    avcodec_send_packet(audio.get(), nullptr);
    drain(audio.get(), false);
  }
  // The last frame has no successor to end it. The huge end gives it to all later moments, even
  // those past the film's length.
  takeShown(1e12);
  return out;
}

Decoded DecodeWebp(const std::string& path, const std::vector<double>& moments) {
  Decoded out;
  out.frames.resize(moments.size());
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only points into bytes, which must therefore outlive the decoder and the demuxer.
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                        WebPAnimDecoderDelete);
  if (!decoder) throw std::runtime_error("not an animated WebP");
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder.get(), &info);
  // Each frame's timestamp is the moment it ends.
  double start = 0;
  std::uint8_t* rgba = nullptr;
  int end = 0;
  std::vector<std::uint8_t> before;
  const std::size_t canvasBytes = static_cast<std::size_t>(info.canvas_width) * info.canvas_height * 4;
  while (WebPAnimDecoderGetNext(decoder.get(), &rgba, &end)) {
    // Timestamps are in milliseconds: an end of 250 closes the span at 0.25 s, and the next frame
    // starts there.
    TakeFrames(moments, start, end / 1000.0, FromRgba(rgba, static_cast<int>(info.canvas_width),
                                                      static_cast<int>(info.canvas_height)), out);
    if (!before.empty() && std::memcmp(before.data(), rgba, canvasBytes) == 0) ++out.idleFrames;
    // A copy, because the decoder owns the canvas and reuses it for the next frame.
    before.assign(rgba, rgba + canvasBytes);
    start = end / 1000.0;
    ++out.frameCount;
  }
  out.length = start;
  // Whether frames store only a part: the demuxer's view of the frames.
  WebPDemuxer* demux = WebPDemux(&data);
  // Frames are numbered from 1. The animation decoder above returns whole canvases, so only this
  // view shows the stored rectangle of a frame.
  WebPIterator it;
  if (demux != nullptr && WebPDemuxGetFrame(demux, 1, &it)) {
    do {
      if (it.width < static_cast<int>(info.canvas_width) || it.height < static_cast<int>(info.canvas_height)) {
        out.partialFrames = true;
      }
    } while (WebPDemuxNextFrame(&it));
    WebPDemuxReleaseIterator(&it);
  }
  WebPDemuxDelete(demux);
  return out;
}

// The library hands out the stored rectangles and not finished pictures, so this paints them one
// after another onto a canvas that is kept between frames.
Decoded DecodeGif(const std::string& path, const std::vector<double>& moments) {
  Decoded out;
  out.frames.resize(moments.size());
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) throw std::runtime_error("cannot open the GIF");
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> owner(gif, [](GifFileType* g) { DGifCloseFile(g, nullptr); });
  // Reads the whole file into SavedImages, which the loop below then walks through.
  if (DGifSlurp(gif) != GIF_OK) throw std::runtime_error("cannot read the GIF");
  const int w = gif->SWidth, h = gif->SHeight;
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  double start = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    // A frame's own colour table goes before the one shared by the file.
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    const std::vector<std::uint8_t> before = canvas;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType& c = map->Colors[image.RasterBits[y * d.Width + x]];
        // Left and Top place the rectangle on the canvas: on one 4 pixels wide, the first pixel of
        // an image at (1, 1) is at (1 * 4 + 1) * 4 = 20. The alpha byte is left alone, since
        // FromRgba drops it.
        std::uint8_t* p = &canvas[(static_cast<std::size_t>(d.Top + y) * w + static_cast<std::size_t>(d.Left + x)) * 4];
        p[0] = c.Red;
        p[1] = c.Green;
        p[2] = c.Blue;
      }
    }
    if (d.Width < w || d.Height < h) out.partialFrames = true;
    if (i > 0 && canvas == before) ++out.idleFrames;
    // Starts zeroed, so a frame without a control block has no delay, covers no time and is taken
    // for no moment.
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    // The delay is in hundredths of a second, so 7 means 0.07 s.
    double end = start + control.DelayTime / 100.0;
    TakeFrames(moments, start, end, FromRgba(canvas.data(), w, h), out);
    start = end;
    ++out.frameCount;
  }
  out.length = start;
  return out;
}

Decoded DecodeFilm(const std::string& path, const std::vector<double>& moments) {
  // The comparison is exact, so a name ending in ".GIF" goes on to the video reader.
  if (path.ends_with(".gif")) return DecodeGif(path, moments);
  if (path.ends_with(".webp")) return DecodeWebp(path, moments);
  return DecodeVideo(path, moments);
}

}  // namespace film_test
