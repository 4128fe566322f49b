// The PC speaker on this machine's audio device (SDL audio), for any host
// on the real clock: the window host, and the terminal host from its first
// tone (through the window host's module, host/sdl/window_module.h).
//
// Usage: open it with the moment of real time 0, then hand it every
// Host::SpeakerChanged at its real moment (the machine clock may run fast:
// common::MachineClock::RealNanosOf):
//   auto audio = pc::audio::SpeakerAudio::OpenInBackground(origin);
//   void MyHost::SpeakerChanged(Nanos at, unsigned, unsigned divisor) {
//     audio->SpeakerChanged(clock.RealNanosOf(at), divisor);
//   }
// Looking for a device can take a tenth of a second (longer when there is
// none), so a host opens it in the background and starts at once; changes
// made before the device plays leave only the speaker's state, which sounds
// from the first buffer on. Open waits instead, for tests and benchmarks.
//
// Each change is placed at its moment of machine time, so tone lengths and
// frequencies come out exact to the sample; the price is a fixed delay of
// about one audio buffer (see Latency()).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio/speaker_output.h"
#include "host/audio/speaker_synth.h"
#include "platform/host.h"

struct SDL_Thread;

namespace pc::audio {

class SdlSubsystem;

class SpeakerAudio final : public SpeakerOutput {
  struct OnlyOpen {
    explicit OnlyOpen() = default;
  };

 public:
  using Clock = std::chrono::steady_clock;

  // Through the opening functions only (the key type is private).
  SpeakerAudio(OnlyOpen, Clock::time_point origin);

  // Opens the default audio device (SDL_AUDIODRIVER and SDL's other settings
  // apply) on a thread of its own and returns at once. `origin` is the
  // moment at which the times given to SpeakerChanged are 0.
  static std::unique_ptr<SpeakerAudio> OpenInBackground(Clock::time_point origin);
  // The same for an output opened by the tone it is to play (the terminal
  // host's first): the changes that come while the device is looked for
  // are kept and played from the device's first buffer, later by the time
  // the looking took, so that a short first beep is heard whole; the
  // output comes back to its usual delay at the next silence (or after
  // half a second of sound).
  static std::unique_ptr<SpeakerAudio> OpenInBackgroundForTone(Clock::time_point origin);
  // The same, waiting for the device: nullptr and a reason in `whyNot` when
  // there is none.
  static std::unique_ptr<SpeakerAudio> Open(Clock::time_point origin, std::string& whyNot);

  // The device plays; or the looking is over and none was found (the output
  // then stays silent).
  bool Playing() const override { return state_.load() == State::Playing; }
  bool NoDevice() const override { return state_.load() == State::NoDevice; }

  SpeakerAudio(const SpeakerAudio&) = delete;
  SpeakerAudio& operator=(const SpeakerAudio&) = delete;
  ~SpeakerAudio() override;

  // The speaker changed at `at` (nanoseconds since the origin); `divisor` 0 is off.
  void SpeakerChanged(Nanos at, unsigned divisor) override;

  int SampleRate() const { return rate_; }
  int BufferSamples() const { return bufferSamples_; }
  // The planned delay from a change to its sound: the lag kept behind the
  // clock plus one device buffer.
  Nanos Latency() const;
  // Measured for the last change rendered: from its moment to the time its
  // first sample leaves SDL's buffer (an estimate: the device's own latency
  // beyond one buffer is not visible from here). 0 before any.
  Nanos LastChangeLatency() const { return lastLatency_.load(); }

 private:
  struct Change {
    Nanos at;
    unsigned divisor;
  };
  enum class State : std::uint8_t { Opening, Playing, NoDevice };

  static std::unique_ptr<SpeakerAudio> StartOpening(Clock::time_point origin, bool keepEarly);
  // On the opening thread: finds the device and starts it, or says why not.
  void OpenDevice();
  void WaitOpened();
  void Start(unsigned device, int rate, int bufferSamples, int channels);
  static void Callback(void* self, std::uint8_t* stream, int len);
  void Fill(std::int16_t* out, int frames);
  double SamplePosition(Nanos at) const;

  Clock::time_point origin_;
  std::atomic<State> state_{State::Opening};
  SDL_Thread* opener_ = nullptr;
  std::string whyNot_;  // written by the opening thread before it ends
  std::unique_ptr<SdlSubsystem> subsystem_;  // while the device is open
  unsigned device_ = 0;
  int rate_ = 48000;
  int bufferSamples_ = 512;
  int channels_ = 1;
  double lagSamples_ = 0;

  std::mutex mutex_;
  // Filled by the program's thread, copied out by the callback. Both keep
  // their room: the program's thread allocates only when more changes than
  // ever before come between two callbacks.
  std::vector<Change> queue_;

  // The callback's own state.
  std::unique_ptr<SpeakerSynth> synth_;
  std::vector<Change> taken_;
  std::vector<float> block_;
  bool anchored_ = false;
  bool keepEarly_ = false;  // OpenInBackgroundForTone's
  bool late_ = false;       // playing what came while the device was looked for
  double lateEnds_ = 0;     // the sample position where that gives way at the latest
  double offset_ = 0;  // sample position = machine time in samples + offset_
  std::atomic<Nanos> lastLatency_{0};
};

}  // namespace pc::audio
