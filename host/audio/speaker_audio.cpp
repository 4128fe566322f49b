#include "host/audio/speaker_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "host/audio/sdl_subsystem.h"

namespace pc::audio {
namespace {

// Sound libraries report a missing device on the standard error stream, which
// may be the very terminal the program draws on: they are kept quiet while the
// device is looked for. Our own reason goes back in whyNot.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(2)) {
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

constexpr int WantedRate = 48000;
constexpr int WantedBuffer = 480;  // 10 ms at 48 kHz
// How far behind the clock the output runs beyond one buffer: room for the
// callback arriving a little late without a change missing its sample.
constexpr double MarginSeconds = 0.004;
// The device's clock and the machine's drift apart; the mapping between them
// is set again when they have moved this far, but only while the speaker is
// silent so that no tone is stretched. Far beyond it (a stall, a suspended
// device) it is set again at once.
constexpr double ResyncSeconds = 0.003;
constexpr double HardResyncSeconds = 0.060;
// Room for the changes between two callbacks (10 ms): a tone sweep of one
// change a millisecond, or a burst of them, fits without an allocation.
constexpr std::size_t QueueRoom = 1024;
// How long the changes kept from the device's looking (OpenInBackgroundForTone)
// may play late before the mapping is set again whatever sounds.
constexpr double LateSeconds = 0.5;

}  // namespace

SpeakerAudio::SpeakerAudio(OnlyOpen, Clock::time_point origin) : origin_(origin) {
  queue_.reserve(QueueRoom);
  taken_.reserve(QueueRoom);
}

std::unique_ptr<SpeakerAudio> SpeakerAudio::StartOpening(Clock::time_point origin, bool keepEarly) {
  auto audio = std::make_unique<SpeakerAudio>(OnlyOpen{}, origin);
  audio->keepEarly_ = keepEarly;
  // An SDL thread: what SDL keeps for a thread that calls it (its error
  // text) is given back when the thread ends, which it is not for others.
  audio->opener_ = SDL_CreateThread(
      [](void* self) {
        static_cast<SpeakerAudio*>(self)->OpenDevice();
        return 0;
      },
      "speaker", audio.get());
  if (audio->opener_ == nullptr) audio->OpenDevice();
  return audio;
}

std::unique_ptr<SpeakerAudio> SpeakerAudio::OpenInBackground(Clock::time_point origin) {
  return StartOpening(origin, false);
}

std::unique_ptr<SpeakerAudio> SpeakerAudio::OpenInBackgroundForTone(Clock::time_point origin) {
  return StartOpening(origin, true);
}

std::unique_ptr<SpeakerAudio> SpeakerAudio::Open(Clock::time_point origin, std::string& whyNot) {
  std::unique_ptr<SpeakerAudio> audio = OpenInBackground(origin);
  audio->WaitOpened();
  if (audio->NoDevice()) {
    whyNot = audio->whyNot_;
    return nullptr;
  }
  return audio;
}

void SpeakerAudio::WaitOpened() {
  if (opener_ == nullptr) return;
  SDL_WaitThread(opener_, nullptr);
  opener_ = nullptr;
}

void SpeakerAudio::OpenDevice() {
  QuietStandardError quiet;
  auto subsystem = std::make_unique<SdlSubsystem>(SDL_INIT_AUDIO);
  if (!subsystem->Ok()) {
    whyNot_ = "no audio: " + subsystem->Error();
    state_ = State::NoDevice;
    return;
  }
  SDL_AudioSpec want{};
  want.freq = WantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = WantedBuffer;
  want.callback = &SpeakerAudio::Callback;
  want.userdata = this;
  // The buffer size is the one asked for: SDL 2.26's dummy driver, allowed to
  // choose its own, hands the callback more bytes than its buffer holds. The
  // rate and the channels are the device's; the output follows them.
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device == 0) {
    whyNot_ = std::string("no audio device: ") + SDL_GetError();
    state_ = State::NoDevice;
    return;
  }
  subsystem_ = std::move(subsystem);
  Start(device, have.freq, have.samples, std::max<int>(1, have.channels));
}

void SpeakerAudio::Start(unsigned device, int rate, int bufferSamples, int channels) {
  device_ = device;
  rate_ = rate;
  bufferSamples_ = bufferSamples;
  channels_ = channels;
  lagSamples_ = bufferSamples + MarginSeconds * rate;
  synth_ = std::make_unique<SpeakerSynth>(rate);
  block_.resize(static_cast<std::size_t>(bufferSamples));
  state_ = State::Playing;
  SDL_PauseAudioDevice(device, 0);
}

SpeakerAudio::~SpeakerAudio() {
  WaitOpened();
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  subsystem_.reset();
}

Nanos SpeakerAudio::Latency() const {
  return static_cast<Nanos>((lagSamples_ + bufferSamples_) * 1e9 / rate_);
}

void SpeakerAudio::SpeakerChanged(Nanos at, unsigned divisor) {
  State state = state_.load();
  if (state == State::NoDevice) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Before the device plays only the speaker's state matters: what came
  // earlier can no longer be heard (unless kept to be played late, as long
  // as the room lasts).
  if (state == State::Opening && (!keepEarly_ || queue_.size() >= QueueRoom)) queue_.clear();
  queue_.push_back({at, divisor});
}

double SpeakerAudio::SamplePosition(Nanos at) const {
  return static_cast<double>(at) * rate_ / 1e9 + offset_;
}

void SpeakerAudio::Callback(void* self, std::uint8_t* stream, int len) {
  auto* audio = static_cast<SpeakerAudio*>(self);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  int frames = len / static_cast<int>(sizeof(std::int16_t)) / audio->channels_;
  audio->Fill(out, frames);
}

// Writes `frames` frames of the obtained channel count, the same sample in
// every channel.
void SpeakerAudio::Fill(std::int16_t* out, int frames) {
  const int count = frames;
  auto now = static_cast<Nanos>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin_).count());
  {
    // Copied, not swapped: a swap would hand the program's thread the
    // callback's vector, and the room each has grown to would wander.
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.assign(queue_.begin(), queue_.end());
    queue_.clear();
  }
  // This block starts at the machine time `lag` before now.
  double start = static_cast<double>(synth_->Rendered());
  double wanted = start - (static_cast<double>(now) * rate_ / 1e9 - lagSamples_);
  double drift = std::abs(wanted - offset_);
  const bool silent = taken_.empty() && synth_->Silent();
  if (!anchored_ && keepEarly_ && !taken_.empty()) {
    // What came while the device was looked for plays from this block on.
    offset_ = start - static_cast<double>(taken_.front().at) * rate_ / 1e9;
    anchored_ = true;
    late_ = offset_ > wanted;
    lateEnds_ = start + LateSeconds * rate_;
  } else if (!anchored_ || (drift > HardResyncSeconds * rate_ && (!late_ || start >= lateEnds_)) ||
             (drift > ResyncSeconds * rate_ && silent)) {
    offset_ = wanted;
    anchored_ = true;
    late_ = false;
  }
  for (const Change& c : taken_) {
    double pos = SamplePosition(c.at);
    synth_->Change(pos, c.divisor);
    double into = std::max(0.0, pos - start);
    double latency = static_cast<double>(now - std::min(now, c.at)) + (into + bufferSamples_) * 1e9 / rate_;
    lastLatency_.store(static_cast<Nanos>(latency));
  }
  taken_.clear();

  if (block_.size() < static_cast<std::size_t>(count)) block_.resize(static_cast<std::size_t>(count));
  synth_->Render(block_.data(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    float v = std::clamp(block_[static_cast<std::size_t>(i)], -1.0f, 1.0f);
    auto sample = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
    for (int ch = 0; ch < channels_; ++ch) *out++ = sample;
  }
}

}  // namespace pc::audio
