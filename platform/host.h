// The seam between the emulated PC and the real machine.
//
// A host gives the machine its clock and runs only when the program waits
// (the rule for what is a wait is the machine's: see Machine::PollInput in
// platform/machine.h). At a wait it pumps its input into the keyboard buffer
// and the mouse driver (through Machine), presents the screen when it
// changed, and sleeps until input comes or the wait's time is up; a virtual
// clock jumps instead. A poll that is not a wait never reaches the host, so
// no host can let time pass, or hand over input, between the polls of a
// finite run. Programs never see a host.
#pragma once
#include <cstdint>

namespace pc {

using Nanos = std::uint64_t;  // machine time, nanoseconds since the program started

constexpr Nanos NanosPerMilli = 1'000'000;
constexpr Nanos NanosPerSecond = 1'000'000'000;
constexpr Nanos NoDeadline = ~Nanos{0};

// What the program waits for.
struct IdleRequest {
  enum class Kind : std::uint8_t {
    Input,  // a key or the mouse: return when input came, or by `until`
    Time,   // the clock: Delay, or a loop on the tick count or the retrace bit
  };
  Kind kind = Kind::Input;
  // Kind::Time: the machine time at which the wait ends; the host returns by
  // then (earlier when it handed over input: the machine calls again).
  // Kind::Input: the latest machine time a sleeping host wakes up at
  // (NoDeadline: none), because the machine has something due then (the end
  // of a beep) or the program works between its polls and must not stall. A
  // virtual clock that jumps to its next input may pass it: the machine
  // records what fell due with its own time.
  Nanos until = NoDeadline;
};

class Host {
 public:
  virtual ~Host() = default;

  // Machine time. Monotonic; starts near 0 when the program starts.
  virtual Nanos Now() = 0;

  // A wait of the program. May throw (through pc::StopRun) to end the
  // program, for example when the user closes the window or the input script
  // is spent.
  virtual void Idle(const IdleRequest& request) = 0;

  // The speaker changed at machine time `at`: `divisor` is the PC timer's
  // divisor (the tone is 1193182 / divisor Hz), 0 when the speaker is off.
  // `hz` is the frequency the program asked for (the BIOS beep's own for a
  // beep). The BIOS beep comes through here like any other tone.
  virtual void SpeakerChanged(Nanos at, unsigned hz, unsigned divisor) {
    (void)at; (void)hz; (void)divisor;
  }

  // The program has finished changing its files: a file it wrote is closed,
  // or one was erased or renamed. A host whose files live elsewhere (the
  // browser's storage) keeps them there before it returns; false when they
  // could not be kept.
  virtual bool FilesChanged() { return true; }

  // The BIOS beeped (character 7, or a key typed into a full buffer); its
  // sound has already come through SpeakerChanged. A host that cannot sound
  // the speaker may ring a bell of its own instead.
  virtual void Bell() {}

  // The program has ended (normally, by Halt, or by a run-time error); the
  // host gives the screen back before the runtime's report is printed.
  virtual void ProgramEnded() {}

  // The program reads its standard input from the console (true, then false
  // when the line is in): a key the host keeps for itself elsewhere and the
  // console gives a meaning (Ctrl+Z, which ends the file) goes to the
  // program meanwhile.
  virtual void ReadingConsole(bool reading) { (void)reading; }

  // The program reads `fd` (its standard input, a pipe or a device) and
  // nothing is there yet: the host waits until there is (or the writer went
  // away), and ends the run meanwhile (through pc::StopRun) when it is
  // stopped from outside, as at any wait. It is no wait of the program's
  // (the idle point's): a session's machine time does not move in it. The
  // default sleeps in poll(2).
  virtual void WaitReadable(int fd);
};

}  // namespace pc
