#include "host/audio/speaker_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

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

}  // namespace

std::unique_ptr<SpeakerAudio> SpeakerAudio::Open(Clock::time_point origin, std::string& whyNot) {
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    whyNot = std::string("no audio: ") + SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = WantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = WantedBuffer;
  want.callback = &SpeakerAudio::Callback;
  // The device opens paused, so the callback runs only once the object is
  // complete.
  auto audio = std::make_unique<SpeakerAudio>(OnlyOpen{}, origin);
  want.userdata = audio.get();
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) {
    whyNot = std::string("no audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  audio->Start(device, have.freq, have.samples);
  return audio;
}

void SpeakerAudio::Start(unsigned device, int rate, int bufferSamples) {
  device_ = device;
  rate_ = rate;
  bufferSamples_ = bufferSamples;
  lagSamples_ = bufferSamples + MarginSeconds * rate;
  synth_ = std::make_unique<SpeakerSynth>(rate);
  queue_.reserve(64);
  taken_.reserve(64);
  block_.resize(static_cast<std::size_t>(bufferSamples));
  SDL_PauseAudioDevice(device, 0);
}

SpeakerAudio::~SpeakerAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Nanos SpeakerAudio::Latency() const {
  return static_cast<Nanos>((lagSamples_ + bufferSamples_) * 1e9 / rate_);
}

void SpeakerAudio::SpeakerChanged(Nanos at, unsigned divisor) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back({at, divisor});
}

double SpeakerAudio::SamplePosition(Nanos at) const {
  return static_cast<double>(at) * rate_ / 1e9 + offset_;
}

void SpeakerAudio::Callback(void* self, std::uint8_t* stream, int len) {
  static_cast<SpeakerAudio*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                         len / static_cast<int>(sizeof(std::int16_t)));
}

void SpeakerAudio::Fill(std::int16_t* out, int count) {
  auto now = static_cast<Nanos>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin_).count());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_.swap(queue_);
  }
  // This block starts at the machine time `lag` before now.
  double start = static_cast<double>(synth_->Rendered());
  double wanted = start - (static_cast<double>(now) * rate_ / 1e9 - lagSamples_);
  double drift = std::abs(wanted - offset_);
  if (!anchored_ || drift > HardResyncSeconds * rate_ ||
      (drift > ResyncSeconds * rate_ && taken_.empty() && synth_->Silent())) {
    offset_ = wanted;
    anchored_ = true;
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
    out[i] = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
  }
}

}  // namespace pc::audio
