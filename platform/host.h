// The seam between the emulated PC and the real machine.
//
// A host gives the machine its clock and a chance to run at the machine's one
// idle point; at that point it pumps its input into the keyboard buffer and the
// mouse driver (through Machine), presents the screen when it changed, and
// sleeps while the program only waits. Programs never see a host.
#pragma once
#include <cstdint>

namespace pc {

using Nanos = std::uint64_t;  // machine time, nanoseconds since the program started

constexpr Nanos NanosPerMilli = 1'000'000;
constexpr Nanos NanosPerSecond = 1'000'000'000;

// What the program is doing when it reaches the idle point.
struct IdleRequest {
  enum class Kind : std::uint8_t {
    Input,  // polling the keyboard or the mouse
    Time,   // waiting for the clock: Delay, or spinning on the tick count or retrace bit
  };
  Kind kind = Kind::Input;
  // The program has done nothing but reach this idle point again since the
  // last one: a busy wait. A real host may sleep; the headless host may jump
  // its clock.
  bool busy = false;
  // For Kind::Time: the machine time at which the awaited change happens.
  // The machine calls Idle again until its clock reaches it.
  Nanos until = 0;
  // The program's code address that polled (Kind::Input), or null.
  const void* site = nullptr;
};

class Host {
 public:
  virtual ~Host() = default;

  // Machine time. Monotonic; starts near 0 when the program starts.
  virtual Nanos Now() = 0;

  // The idle point. May throw (through pc::StopRun) to end the program, for
  // example when the user closes the window or the input script is spent.
  virtual void Idle(const IdleRequest& request) = 0;

  // The speaker changed at machine time `at`: `divisor` is the PC timer's
  // divisor (the tone is 1193182 / divisor Hz), 0 when the speaker is off.
  // `hz` is the frequency the program asked for.
  virtual void SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) {
    (void)at; (void)hz; (void)divisor;
  }

  // The console wrote character 7.
  virtual void Bell() {}

  // The program has ended (normally, by Halt, or by a run-time error); the
  // host gives the screen back before the runtime's report is printed.
  virtual void ProgramEnded() {}
};

}  // namespace pc
