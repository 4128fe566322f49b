#include "host/film/film_recorder.h"

#include <algorithm>
#include <cmath>

#include "host/film/film_error.h"

namespace pc::film {
namespace {

constexpr long double TickNanos = static_cast<long double>(NanosPerSecond) / FrameRate;

int DefaultScale(FilmKind kind) { return IsAnimation(kind) ? 1 : 2; }

}  // namespace

FilmRecorder::FilmRecorder(const std::string& path, const FilmSettings& settings)
    : FilmRecorder(KindOf(path).value_or(FilmKind::Mp4), OpenEncoder(path, settings.encoder), settings) {}

FilmRecorder::FilmRecorder(FilmKind kind, std::unique_ptr<FilmEncoder> encoder, const FilmSettings& settings)
    : kind_(kind),
      settings_(settings),
      encoder_(std::move(encoder)),
      // Films show text as the window does, in 9-dot cells; animated
      // pictures as the snapshots do, so that they keep to the 16 colours.
      screen_(PixelFormat::Xrgb8888, !IsAnimation(kind_)),
      audible_(settings.speed <= LoudestSpeed),
      soundTrack_(HasSound(kind_) && settings.encoder.sound) {
  if (!(settings_.speed > 0)) throw FilmError("a film's speed is a number above 0");
  if (settings_.to <= settings_.from) throw FilmError("a film's end comes after its start");
}

FilmRecorder::~FilmRecorder() = default;

Nanos FilmRecorder::MachineMoment(std::int64_t tick) const {
  return settings_.from + static_cast<Nanos>(static_cast<long double>(tick) * TickNanos * settings_.speed);
}

Nanos FilmRecorder::FilmTime(std::int64_t tick) const {
  return static_cast<Nanos>(static_cast<long double>(tick) * TickNanos);
}

std::int64_t FilmRecorder::FirstTickFrom(Nanos machine) const {
  if (machine <= settings_.from) return 0;
  auto k = static_cast<std::int64_t>(
      std::ceil(static_cast<long double>(machine - settings_.from) / (TickNanos * settings_.speed)));
  while (k > 0 && MachineMoment(k - 1) >= machine) --k;
  while (MachineMoment(k) < machine) ++k;
  return k;
}

double FilmRecorder::SamplePosition(Nanos machine) const {
  if (machine <= settings_.from) return 0;
  return static_cast<double>(static_cast<long double>(machine - settings_.from) / settings_.speed * AudioRate /
                             NanosPerSecond);
}

void FilmRecorder::Begin(const DisplayView& view) {
  begun_ = true;
  const int scale = settings_.scale > 0 ? settings_.scale : DefaultScale(kind_);
  // Every pixel of the screen a whole block of the film's, so that each
  // keeps its colour; a film is shown at 4:3, as the window shows the
  // screen, by the shape it gives its pixels (a text screen's 720x400 are
  // taller than wide).
  const FrameSize size = screen_.SizeOf(view);
  width_ = size.width * scale;
  height_ = size.height * scale;
  FilmPicture picture{width_, height_, 1, 1};
  if (!IsAnimation(kind_)) {
    picture.aspectWidth = 4 * height_;
    picture.aspectHeight = 3 * width_;
    picture.fullColour = !view.graphics;
  }
  picture_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  encoder_->Start(picture);
  // A tone already sounding when the film starts.
  if (divisor_ != 0 && audible_ && soundTrack_) synth_.Change(0, divisor_);
}

void FilmRecorder::DrawFrame(std::int64_t tick, const DisplayView& view, Nanos blinkTime) {
  areas_.clear();
  screen_.Draw(view, blinkTime, picture_.data(), static_cast<std::size_t>(width_), width_, height_, frames_ == 0,
               areas_);
  encoder_->Frame(FilmTime(tick), picture_.data());
  ++frames_;
}

void FilmRecorder::ClockMoves(Nanos from, Nanos to, const DisplayView& view) {
  // Sound is rendered only to the moment the clock leaves: the machine may
  // yet report a change that fell due during the move (a beep's end).
  if (begun_) RenderSoundTo(std::min(from, settings_.to));
  const Nanos lo = std::max(from, settings_.from), hi = std::min(to, settings_.to);
  if (lo >= hi) return;
  if (!begun_) Begin(view);
  const std::int64_t end = FirstTickFrom(hi);
  for (std::int64_t k = std::max(nextTick_, FirstTickFrom(lo)); k < end;) {
    const Nanos blinkTime = settings_.from + FilmTime(k);
    if (frames_ == 0 || screen_.Stale(view, blinkTime)) DrawFrame(k, view, blinkTime);
    // Nothing changes the picture before the next blink.
    std::int64_t next = end;
    if (Nanos blink = screen_.NextBlink(view, blinkTime); blink != NoDeadline) {
      auto t = static_cast<std::int64_t>(std::ceil(static_cast<long double>(blink - settings_.from) / TickNanos));
      next = std::min(next, t);
    }
    k = std::max(k + 1, next);
  }
  nextTick_ = std::max(nextTick_, end);
}

void FilmRecorder::SpeakerChanged(Nanos at, unsigned divisor) {
  divisor_ = divisor;
  if (!begun_ || !soundTrack_ || at < settings_.from || at >= settings_.to) return;
  synth_.Change(SamplePosition(at), audible_ ? divisor : 0);
}

// Renders the sound up to machine time `machine`. The synthesis runs
// StepHalfWidth samples behind; its first ones are dropped, so that the
// film's sound is in step with its pictures.
void FilmRecorder::RenderSoundTo(Nanos machine) {
  if (!soundTrack_) return;
  const auto target = static_cast<std::uint64_t>(SamplePosition(machine));
  while (target > synth_.Rendered()) {
    block_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(target - synth_.Rendered(), SoundBlock)));
    synth_.Render(block_.data(), block_.size());
    std::size_t skip = 0;
    if (soundSamples_ < audio::SpeakerSynth::StepHalfWidth) {
      skip = std::min<std::size_t>(block_.size(), audio::SpeakerSynth::StepHalfWidth - soundSamples_);
    }
    soundSamples_ += block_.size();
    if (block_.size() > skip) encoder_->Sound(block_.data() + skip, block_.size() - skip);
  }
}

void FilmRecorder::Finish(Nanos end, const DisplayView& view) { End(end, &view); }

void FilmRecorder::Finish(Nanos end) { End(end, nullptr); }

void FilmRecorder::End(Nanos end, const DisplayView* view) {
  end = std::min(end, settings_.to);
  if (!begun_) {
    if (end < settings_.from || view == nullptr) throw FilmError("the run ended before the film's start");
    Begin(*view);
  }
  // The screen as the run left it, from the next grid moment on.
  const std::int64_t k = std::max(nextTick_, FirstTickFrom(end));
  const Nanos blinkTime = settings_.from + FilmTime(k);
  if (view != nullptr && (frames_ == 0 || screen_.Stale(*view, blinkTime))) DrawFrame(k, *view, blinkTime);
  const Nanos filmEnd = std::max(FilmTime(k + 1), static_cast<Nanos>(static_cast<long double>(end - settings_.from) /
                                                                      settings_.speed));
  // The sound to the film's end, the synthesis's last half step included.
  const Nanos soundEnd = settings_.from + static_cast<Nanos>(static_cast<long double>(filmEnd) * settings_.speed);
  RenderSoundTo(soundEnd);
  if (soundTrack_) {
    block_.assign(audio::SpeakerSynth::StepHalfWidth, 0.0f);
    synth_.Render(block_.data(), block_.size());
    encoder_->Sound(block_.data(), block_.size());
  }
  encoder_->Finish(filmEnd);
}

}  // namespace pc::film
