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

struct EncoderOptions {
  int threads = 0;  // the video encoder's threads; 0: as many as it likes
};

class FilmEncoder {
 public:
  virtual ~FilmEncoder() = default;

  // The picture's size, before the first frame. Throws FilmError.
  virtual void Start(int width, int height) = 0;
  // The picture from film time `at` on; `at` grows from frame to frame.
  virtual void Frame(Nanos at, const std::uint32_t* pixels) = 0;
  // The next `count` samples of the sound (ignored without a sound track).
  virtual void Sound(const float* samples, std::size_t count) = 0;
  // Ends the film at `end` (the last frame shown until then) and puts the
  // file under its name. Throws FilmError.
  virtual void Finish(Nanos end) = 0;
};

// Starts the film file `path` of the kind its extension names. Throws
// FilmError for an unknown extension, an encoder missing from the installed
// libraries or a file that cannot be made.
std::unique_ptr<FilmEncoder> OpenEncoder(const std::string& path, const EncoderOptions& options = {});

}  // namespace pc::film
