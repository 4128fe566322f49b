#include "host/headless/snapshot.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/vga_palette.h"
#include "platform/vga_render.h"

namespace pc::headless {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what);
}

// Writes `data` to a new file `path`, reporting any failure, the close included.
void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail(path, std::strerror(errno));
  bool ok = std::fwrite(data, 1, size, f) == size;
  int savedErrno = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) Fail(path, std::strerror(savedErrno));
}

void WritePngImage(const std::string& path, png_image& image, const void* buffer, const void* colormap) {
  if (!png_image_write_to_file(&image, path.c_str(), 0, buffer, 0, colormap)) {
    std::string message = image.message;
    png_image_free(&image);
    Fail(path, message);
  }
}

// ---- Speaker as sound ---------------------------------------------------------

constexpr unsigned SampleRate = 44100;
constexpr double Amplitude = 0.25 * 32767;  // about -12 dB: loud enough, no clipping after resampling

// The integral of a square wave of unit amplitude over `c` cycles from phase 0
// (high for the first half of each cycle): a triangle of period 1.
double SquareIntegral(double c) {
  double u = c - std::floor(c);
  return u < 0.5 ? u : 1.0 - u;
}

// The speaker between two changes: its tone (0 Hz when silent) and its phase
// in cycles at the segment's start.
struct Segment {
  double start = 0;  // seconds
  double hz = 0;
  double phase = 0;
};

std::vector<Segment> Segments(const std::vector<SpeakerChange>& log) {
  std::vector<Segment> out;
  out.push_back({0, 0, 0});
  for (const SpeakerChange& change : log) {
    Segment s;
    s.start = static_cast<double>(change.at) / NanosPerSecond;
    s.hz = change.divisor == 0 ? 0 : static_cast<double>(PitHz) / change.divisor;
    // A new divisor while the speaker sounds keeps the wave going; a tone
    // after silence starts at the beginning of a cycle.
    const Segment& prev = out.back();
    if (prev.hz > 0 && s.hz > 0) s.phase = prev.phase + prev.hz * (s.start - prev.start);
    // Tones the output rate cannot carry would only alias; they are left out.
    if (s.hz >= SampleRate / 2.0) s.hz = 0;
    if (s.start <= prev.start) {
      out.back() = s;  // two changes at one moment: the later one holds
    } else {
      out.push_back(s);
    }
  }
  return out;
}

// The average of the wave over [a, b] inside segment `s`.
double SegmentArea(const Segment& s, double a, double b) {
  if (s.hz == 0) return 0;
  double ca = s.phase + s.hz * (a - s.start);
  double cb = s.phase + s.hz * (b - s.start);
  // Integral of sq(phase(t)) dt = (G(cb) - G(ca)) / hz, with sq = +1 / -1.
  return (SquareIntegral(cb) - SquareIntegral(ca)) / s.hz;
}

void PutLe(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

std::string ScreenText(const DisplayView& view) {
  std::string out;
  out.reserve(TextRows * (TextCols * 3 + 1));
  for (int row = 0; row < TextRows; ++row) {
    for (int col = 0; col < TextCols; ++col) {
      Byte ch = view.text ? view.text[(row * TextCols + col) * 2] : Byte{' '};
      AppendUtf8(out, Cp437ToUnicode(ch));
    }
    out += '\n';
  }
  return out;
}

std::vector<unsigned char> ScreenBytes(const DisplayView& view) {
  if (view.text == nullptr) return std::vector<unsigned char>(TextPageBytes, 0);
  return std::vector<unsigned char>(view.text, view.text + TextPageBytes);
}

void WritePng(const std::string& path, const DisplayView& view) {
  // What a user sees, frozen: blinking cells in their on phase; the text
  // cursor, which blinks, left out; the mouse cursor drawn where it is shown.
  RenderOptions options;
  options.blinkOn = true;
  options.textCursor = false;
  options.mouseCursor = true;
  const FrameSize size = RenderSize(view, options);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(size.width) * size.height);
  RenderIndexed(view, options, indices.data(), static_cast<std::size_t>(size.width));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  if (view.graphics) {
    // A palette image whose indices are the colour numbers.
    const std::array<std::uint8_t, 16 * 3> colormap = VgaPaletteBytes();
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    WritePngImage(path, image, indices.data(), colormap.data());
  } else {
    std::vector<std::uint8_t> rgb(indices.size() * 3);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const Rgb& c = VgaPalette[indices[i]];
      rgb[i * 3] = c.r;
      rgb[i * 3 + 1] = c.g;
      rgb[i * 3 + 2] = c.b;
    }
    image.format = PNG_FORMAT_RGB;
    WritePngImage(path, image, rgb.data(), nullptr);
  }
}

std::string SpeakerLogText(const std::vector<SpeakerChange>& log) {
  std::string out;
  char line[64];
  for (const SpeakerChange& change : log) {
    const unsigned long long micros = change.at / 1000;
    int n;
    if (change.hz == 0) {
      n = std::snprintf(line, sizeof line, "%llu.%03llu off\n", micros / 1000, micros % 1000);
    } else {
      n = std::snprintf(line, sizeof line, "%llu.%03llu %u\n", micros / 1000, micros % 1000, change.hz);
    }
    out.append(line, static_cast<std::size_t>(n));
  }
  return out;
}

void WriteWav(const std::string& path, const std::vector<SpeakerChange>& log, Nanos end) {
  // A beep still sounding when the run ended is heard to its end.
  if (!log.empty()) end = std::max(end, log.back().at);
  const unsigned long long samples = (static_cast<unsigned long long>(end) * SampleRate + NanosPerSecond / 2) / NanosPerSecond;
  const unsigned long long dataBytes = samples * 2;
  if (dataBytes > 0xFFFFFFFFull - 36) Fail(path, "too long for a WAV file");

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) Fail(path, std::strerror(errno));

  std::vector<unsigned char> header;
  header.reserve(44);
  const auto tag = [&](const char* t) { header.insert(header.end(), t, t + 4); };
  tag("RIFF");
  PutLe(header, static_cast<std::uint32_t>(36 + dataBytes), 4);
  tag("WAVE");
  tag("fmt ");
  PutLe(header, 16, 4);              // chunk size
  PutLe(header, 1, 2);               // PCM
  PutLe(header, 1, 2);               // mono
  PutLe(header, SampleRate, 4);
  PutLe(header, SampleRate * 2, 4);  // bytes a second
  PutLe(header, 2, 2);               // bytes a frame
  PutLe(header, 16, 2);              // bits a sample
  tag("data");
  PutLe(header, static_cast<std::uint32_t>(dataBytes), 4);
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();

  // Each sample is the wave's average over its own interval: a box filter,
  // exact across changes inside the interval, that keeps square edges from
  // aliasing into a buzz.
  const std::vector<Segment> segments = Segments(log);
  std::size_t seg = 0;
  std::vector<unsigned char> chunk;
  chunk.reserve(8192);
  for (unsigned long long n = 0; n < samples && ok; ++n) {
    const double a = static_cast<double>(n) / SampleRate;
    const double b = static_cast<double>(n + 1) / SampleRate;
    while (seg + 1 < segments.size() && segments[seg + 1].start <= a) ++seg;
    double area = 0;
    for (std::size_t k = seg; k < segments.size() && segments[k].start < b; ++k) {
      const double from = std::max(a, segments[k].start);
      const double to = k + 1 < segments.size() ? std::min(b, segments[k + 1].start) : b;
      if (to > from) area += SegmentArea(segments[k], from, to);
    }
    const double value = std::clamp(area * SampleRate * Amplitude, -32767.0, 32767.0);
    const auto sample = static_cast<std::int16_t>(std::lround(value));
    chunk.push_back(static_cast<unsigned char>(sample & 0xFF));
    chunk.push_back(static_cast<unsigned char>((sample >> 8) & 0xFF));
    if (chunk.size() >= 8192) {
      ok = std::fwrite(chunk.data(), 1, chunk.size(), file.get()) == chunk.size();
      chunk.clear();
    }
  }
  if (ok && !chunk.empty()) ok = std::fwrite(chunk.data(), 1, chunk.size(), file.get()) == chunk.size();
  int savedErrno = errno;
  std::FILE* f = file.release();
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) Fail(path, std::strerror(savedErrno));
}

void WriteSnapshot(const std::string& path, HeadlessHost& host) {
  std::size_t dot = path.find_last_of('.');
  std::size_t slash = path.find_last_of('/');
  std::string ext;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  }
  if (ext == "txt") {
    std::string text = ScreenText(TheMachine().Display());
    WriteFile(path, text.data(), text.size());
  } else if (ext == "bin") {
    std::vector<unsigned char> bytes = ScreenBytes(TheMachine().Display());
    WriteFile(path, bytes.data(), bytes.size());
  } else if (ext == "png") {
    WritePng(path, TheMachine().Display());
  } else if (ext == "log") {
    std::string text = SpeakerLogText(host.SpeakerLog());
    WriteFile(path, text.data(), text.size());
  } else if (ext == "wav") {
    WriteWav(path, host.SpeakerLog(), host.Now());
  } else {
    Fail(path, "unknown snapshot kind (use .txt .bin .png .log or .wav)");
  }
}

}  // namespace pc::headless
