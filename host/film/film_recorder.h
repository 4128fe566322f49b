// A film of the emulated machine: its screen as the window shows it and the
// speaker's square wave, from the machine moments a host reports.
//
// The film's time runs on the VGA's 70 Hz grid: the frame of grid moment k
// shows the screen as it is at machine time `from + k * speed / 70 s`, with
// the cursor and the blinking characters in their phases then (a timelapse
// blinks at the film's own pace). A frame is written only when the picture
// changed. The sound is the speaker's wave at AudioRate, its edges where the
// machine put them; a timelapse keeps the tones' pitches and shortens them,
// and above 8x is silent, as the window's speed key is.
//
// A host calls ClockMoves before its clock leaves a moment (the screen then
// is what the film shows until the clock's next moment), SpeakerChanged for
// each change of the speaker, and Finish at the end.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/audio/speaker_synth.h"
#include "host/film/film_encoder.h"
#include "host/scaling/screen_picture.h"
#include "platform/display.h"

namespace pc::film {

struct FilmSettings {
  int scale = 0;              // whole-number scale of the picture; 0: 2 for films, 1 for animations
  Nanos from = 0;             // the part of the run filmed, in machine time
  Nanos to = NoDeadline;
  double speed = 1;           // machine time this many times faster than the film's
  EncoderOptions encoder;
};

class FilmRecorder {
 public:
  static constexpr double LoudestSpeed = 8;  // faster than this, the film is silent
  // The sound goes to the encoder at most this many samples at a time, so
  // that a long still stretch (minutes of the clock in one move) costs no
  // more memory than a short one.
  static constexpr std::size_t SoundBlock = 8192;

  // Starts the film `path` (its kind by its extension). Throws FilmError.
  FilmRecorder(const std::string& path, const FilmSettings& settings);
  // The film of `kind` that `encoder` writes.
  FilmRecorder(FilmKind kind, std::unique_ptr<FilmEncoder> encoder, const FilmSettings& settings);
  // Without Finish, nothing is left under the film's name.
  ~FilmRecorder();

  // The clock moves from `from` to `to`; `view` is the screen meanwhile.
  // Throws FilmError.
  void ClockMoves(Nanos from, Nanos to, const DisplayView& view);
  void SpeakerChanged(Nanos at, unsigned divisor);
  // The run ended at `end` with `view` on the screen. Throws FilmError.
  void Finish(Nanos end, const DisplayView& view);
  // The same when the screen is no longer there to look at: the picture
  // filmed last lasts to the end.
  void Finish(Nanos end);

  FilmKind Kind() const { return kind_; }
  // The picture's size once the first frame is drawn (0 x 0 before).
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint64_t Frames() const { return frames_; }

 private:
  Nanos MachineMoment(std::int64_t tick) const;
  Nanos FilmTime(std::int64_t tick) const;
  std::int64_t FirstTickFrom(Nanos machine) const;  // the first tick whose moment is at or after it
  double SamplePosition(Nanos machine) const;
  void Begin(const DisplayView& view);
  void RenderSoundTo(Nanos machine);
  void DrawFrame(std::int64_t tick, const DisplayView& view, Nanos blinkTime);
  void End(Nanos end, const DisplayView* view);

  FilmKind kind_;
  FilmSettings settings_;
  std::unique_ptr<FilmEncoder> encoder_;
  scaling::ScreenPicture screen_;
  std::vector<std::uint32_t> picture_;
  std::vector<scaling::Rect> areas_;
  int width_ = 0, height_ = 0;
  std::int64_t nextTick_ = 0;   // ticks before it are filmed
  std::uint64_t frames_ = 0;
  bool begun_ = false;

  audio::SpeakerSynth synth_{AudioRate};
  bool audible_ = true;
  bool soundTrack_ = true;        // the film has sound to render
  unsigned divisor_ = 0;          // the speaker's state, also before the filmed part
  std::uint64_t soundSamples_ = 0;  // rendered by the synthesis, the first StepHalfWidth dropped
  std::vector<float> block_;
};

}  // namespace pc::film
