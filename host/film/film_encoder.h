// The encoders a film can be written with, chosen by the file's extension:
// MP4 (H.264 and AAC) and WebM (VP9 and Opus) through FFmpeg's libraries,
// animated WebP (libwebp) and GIF (giflib), the last two without sound.
//
// An encoder takes frames at moments of the film (pictures of 0xXXRRGGBB
// pixels, each shown until the next) and the sound as mono samples at
// AudioRate. Frames come only when the picture changed (every format here
// allows a varying rate), on the VGA's 70 Hz grid. Until Finish has written
// all of it, nothing is under the file's name; an encoder dropped before
// leaves nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"

namespace pc::film {

constexpr int AudioRate = 48000;
constexpr int FrameRate = 70;  // the VGA's frames a second, as a film's time grid

enum class FilmKind : std::uint8_t { Mp4, WebM, WebP, Gif };

// The kind a file's extension names (.mp4, .webm, .webp, .gif, any case).
std::optional<FilmKind> KindOf(const std::string& path);
// Whether the kind has a sound track.
constexpr bool HasSound(FilmKind kind) { return kind == FilmKind::Mp4 || kind == FilmKind::WebM; }
// Animated pictures: the 16 colours as their palette, each picture pixel a
// whole block of the film's; films: the window's 4:3 picture.
constexpr bool IsAnimation(FilmKind kind) { return !HasSound(kind); }

// How much of the picture's detail (and of the sound's) a film keeps, for
// its size: each a video encoder's quality and a sound rate (the table in
// host/film/README.md). Animated pictures are lossless.
enum class Quality : std::uint8_t { Low, Medium, High };

struct EncoderOptions {
  // The video encoder's threads, a fixed number so that a film's memory
  // does not grow with the machine's cores (libx264 left to itself takes
  // one and a half threads a core, each with frames of its own in flight:
  // three quarters of a gigabyte for a text film on a 15-core machine) and
  // a film comes out the same on every machine. Past four, films are made
  // hardly faster (bench/README.md).
  int threads = 4;
  Quality quality = Quality::Medium;
  bool sound = true;  // a film with a sound track (MP4, WebM) has one
};

// The film's picture: its pixels, and the shape each has on a display (the
// picture is a whole multiple of the screen's, and shown at 4:3 as the
// window shows it: a text screen's 720x400 pixels are taller than wide).
struct FilmPicture {
  int width = 0, height = 0;
  int aspectWidth = 1, aspectHeight = 1;  // a pixel's width to its height, shown
  // Every pixel's colour kept apart from its neighbours' (text, whose strokes
  // are a pixel of the screen wide): where a video codec would otherwise
  // share it between 2x2 pixels.
  bool fullColour = false;
};

class FilmEncoder {
 public:
  virtual ~FilmEncoder() = default;

  // The picture, before the first frame. Throws FilmError.
  virtual void Start(const FilmPicture& picture) = 0;
  // The picture from film time `at` on; `at` grows from frame to frame.
  virtual void Frame(Nanos at, const std::uint32_t* pixels) = 0;
  // The next `count` samples of the sound (ignored without a sound track:
  // a film of sound off, or an animated picture).
  virtual void Sound(const float* samples, std::size_t count) = 0;
  // Ends the film at `end` (the last frame shown until then) and puts the
  // file under its name. Throws FilmError.
  virtual void Finish(Nanos end) = 0;
};

// Starts the film file `path` of the kind its extension names. Throws
// FilmError for an unknown extension, an encoder missing from the installed
// libraries or a file that cannot be made. With `nextName`, a film of a
// numbered series that never replaces a file (film_file.h).
std::unique_ptr<FilmEncoder> OpenEncoder(const std::string& path, const EncoderOptions& options = {},
                                         std::function<std::string()> nextName = {});

}  // namespace pc::film
