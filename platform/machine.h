// The emulated PC as the platform's own units and the hosts see it: memory,
// clock, keyboard buffer, mouse driver, speaker, display state and the idle
// point. Program code does not include this header; it uses crt.h, memory.h,
// ports.h, runtime.h and graph.h.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/host_keys.h"
#include "platform/run.h"
#include "platform/runtime.h"
#include "platform/types.h"

namespace pc {

constexpr unsigned PitHz = 1193182;     // the PC timer's input clock
constexpr unsigned TicksDivisor = 65536; // BIOS timer ticks: PitHz / 65536 a second

// One entry of the BIOS keyboard buffer.
struct BiosKey {
  Byte ch = 0;
  Byte scan = 0;
  bool operator==(const BiosKey&) const = default;
};

// The one key table: what the BIOS puts in the buffer for a key of an
// enhanced keyboard with these modifiers, or nothing when the combination
// gives no code.
std::optional<BiosKey> BiosKeyFor(HostKey key, Mods mods);
// What the basic keyboard read (int 16h functions 0 and 1) makes of a code in
// the buffer: nothing for the keys only the enhanced read returns (F11, F12,
// Ctrl+Up, Alt with a grey key, ...), which it drops; the keypad's codes for
// the grey keys; any other code as it is.
std::optional<BiosKey> BasicReadOf(BiosKey key);
// A typed character (from a host's text input) with the scan code of the key
// that types it on a US keyboard, or scan 0 for characters without a key.
BiosKey BiosKeyForChar(Byte cp437);

// The BIOS keyboard buffer: 15 keys. A key typed into a full buffer is
// dropped with a short beep.
class Keyboard {
 public:
  static constexpr std::size_t Capacity = 15;

  bool Push(BiosKey key);                    // false when full
  bool PressKey(HostKey key, Mods mods);     // through the key table
  bool TypeChar(Byte cp437);
  std::optional<BiosKey> Pop();
  // The basic read: the key function 1 reports and function 0 takes, after
  // the keys the basic read drops have been taken off the buffer's head.
  std::optional<BiosKey> PeekBasic();
  std::optional<BiosKey> PopBasic();
  bool Empty() const { return count_ == 0; }
  std::size_t Size() const { return count_; }
  void Clear() { head_ = count_ = 0; }
  // Keys dropped because the buffer was full, since the run started.
  unsigned Dropped() const { return dropped_; }

  // The scan code the console library holds after its ReadKey gave an
  // extended key's 0; it is read next. Kept here so that a host can tell a
  // program that has a key to read from one that waits.
  Byte heldScan = 0;
  bool KeyWaiting() const { return count_ != 0 || heldScan != 0; }

 private:
  std::array<BiosKey, Capacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  unsigned dropped_ = 0;
};

// The resident mouse driver behind interrupt 33h.
class MouseDriver {
 public:
  void Reset();                    // function 0: cursor hidden, centred
  void Show();                     // function 1
  void Hide();                     // function 2
  void Interrupt(Registers& regs);  // dispatches functions 0..3

  // The driver's show/hide counter: 0 means shown, below 0 hidden.
  int Counter() const { return counter_; }
  bool CursorShown() const { return counter_ >= 0; }
  // Position in the driver's virtual coordinates; in text mode rounded down to
  // a cell (multiples of 8).
  int X() const;
  int Y() const;
  Byte Buttons() const { return buttons_; }

  // From the host: pointer position in virtual coordinates (clamped to
  // 0..VirtualWidth-1, 0..VirtualHeight-1) and the buttons held (bit 0 left,
  // bit 1 right, bit 2 middle).
  void MoveTo(int x, int y);
  void SetButtons(Byte bits) { buttons_ = bits & 7; }
  int VirtualWidth() const { return GraphWidth; }
  int VirtualHeight() const;   // TextHeight in 80x25 text mode, GraphHeight in 640x480 graphics

  // In text mode a cell is 8 by 8 of the driver's coordinates: 640 x 200.
  static constexpr int TextHeight = TextRows * 8;

  void PowerOn();

 private:
  int x_ = 0, y_ = 0;
  int counter_ = -1;
  Byte buttons_ = 0;
};

class Machine {
 public:
  // Starts a run: the machine powers on as a PC with DOS at its prompt, and
  // every platform unit's program-visible state is reset.
  void PowerOn(Host& host, const MachineConfig& config);
  // Ends the run. `programEnded`: the program ended by itself (Halt or a
  // run-time error), and DOS closes what it left open; otherwise the machine
  // was stopped from outside, and a file being replaced keeps its old contents.
  void PowerOff(bool programEnded = false);
  bool Running() const { return host_ != nullptr; }
  Host& host() { return *host_; }
  const MachineConfig& config() const { return config_; }

  // Clock.
  Nanos Now();
  std::uint32_t Ticks();   // BIOS timer ticks since the run started (floor of t * 1193182 / 65536)

  // The idle point. Every busy wait of a program passes here.
  //
  // A program waits by polling: the keyboard (KeyPressed, each look of
  // ReadKey), the mouse driver's status, the BIOS tick count, the display
  // status port. A poll by itself takes no machine time and lets nothing in;
  // a wait is a loop of polls:
  //
  //   - the QuietPollsBeforeWait-th poll in a row with nothing else happening
  //     between them (no output, drawing, sound, file operation, key taken)
  //     is a wait;
  //   - work costs no machine time here, so every PollsBeforeForcedWait-th
  //     poll since the last wait is a wait too, however busy the program is
  //     between its polls: a loop that works and polls still sees time pass.
  //
  // A wait whose polls watched a clock (tick count, display status) lasts
  // until the earliest change of what they watched; one that watched only
  // input waits for input (a forced one for at most ForcedWaitSlice). Only a
  // wait reaches the host, which may hand over input, present, sleep or jump
  // its clock there; the polls after a wait count afresh. So a finite run of
  // polls (two key flushes in a row, a flush then ReadKey's first look,
  // KeyPressed then the mouse status) behaves as on a PC, on every host: no
  // time passes and no input arrives between them; and a repaint's retrace
  // checks take the microseconds the retrace does, never a wait for input.
  static constexpr unsigned QuietPollsBeforeWait = 16;
  static constexpr unsigned PollsBeforeForcedWait = 4096;
  static constexpr Nanos ForcedWaitSlice = NanosPerMilli;

  void PollInput();            // a keyboard or mouse poll
  void IdleUntil(Nanos when);  // a wait on the clock; returns when Now() >= when
  // Something the program did besides polling (drawing, output, sound, files):
  // the polls before it and after it are not one run.
  void NoteActivity() { ++activity_; }

  // Memory. Live locations (tick count) are computed on read.
  Byte ReadB(Word seg, Word ofs);
  void WriteB(Word seg, Word ofs, Byte value);
  Byte* At(Word seg, Word ofs) { return &memory_[((static_cast<std::uint32_t>(seg) << 4) + ofs) & 0xFFFFF]; }

  // Ports.
  Byte InPort(Word port);
  void SetInterruptFlag(bool enabled);
  bool InterruptsEnabled() const { return interruptsEnabled_; }
  unsigned InterruptDisables() const { return cliCount_; }

  // Display.
  Byte VideoMode() const;
  bool Graphics() const { return graphics_; }
  // BIOS set-mode for a text mode: clears the page to blanks in `blankAttr`.
  void SetTextMode(Byte mode, Byte blankAttr = 0x07);
  void SetGraphicsMode();          // 640x480 in 16 colours
  Byte* TextPage();                // page 0 of the current text segment
  Byte* Framebuffer() { return framebuffer_.data(); }
  // Anything on the screen may have changed (a mode set, a clear).
  void VideoChanged() {
    wholeVersion_ = ++videoVersion_;
    ++activity_;
  }
  // Only rows first..last of the screen changed (pixel rows in graphics,
  // rows of cells in text; none when first > last).
  void VideoRowsChanged(int first, int last);
  // What is drawn over video memory changed (the text cursor, the mouse
  // driver's text cursor), not the memory itself.
  void OverlayChanged() {
    ++videoVersion_;
    ++activity_;
  }
  DisplayView Display();

  Keyboard& keyboard() { return keyboard_; }
  MouseDriver& mouse() { return mouse_; }

  // Speaker. Sound and NoSound set the program's tone; what sounds is that
  // tone or, while it lasts, the BIOS beep.
  void SpeakerOn(Word hz);
  void SpeakerOff();
  unsigned SpeakerDivisor() const { return beepEnds_ != 0 ? BeepDivisor : toneDivisor_; }

  // The BIOS beep, for character 7 and for a key typed into a full buffer:
  // BeepDivisor (about 896 Hz) for BeepLength. The machine has one speaker,
  // so the beep takes it over from a tone the program is sounding, and when
  // it ends the speaker is back as the program left it, as the BIOS gives
  // back the speaker's port after its beep. A program that changes the
  // speaker during the beep takes it back at once; a beep during a beep
  // lengthens it.
  static constexpr unsigned BeepDivisor = 0x533;
  static constexpr Nanos BeepLength = 125 * NanosPerMilli;
  void Bell();

 private:
  Host* host_ = nullptr;
  MachineConfig config_;
  std::vector<Byte> memory_ = std::vector<Byte>(1 << 20);
  std::vector<Byte> framebuffer_ = std::vector<Byte>(GraphWidth * GraphHeight);
  bool graphics_ = false;
  std::uint64_t videoVersion_ = 0;
  std::uint64_t wholeVersion_ = 0;  // the version at which the whole screen last changed
  std::array<std::uint64_t, GraphHeight> rowVersions_{};  // ... and each row (DisplayView::rowVersions)
  std::uint64_t activity_ = 0;
  std::uint64_t activityAtPoll_ = 0;
  // The run of polls since the program last did anything else or waited.
  unsigned quietPolls_ = 0;
  unsigned pollsSinceWait_ = 0;
  Nanos watchedChange_ = 0;  // the earliest change of a clock polled in the run; 0 none
  Keyboard keyboard_;
  MouseDriver mouse_;
  unsigned toneDivisor_ = 0;  // the program's tone; 0 off
  Word toneHz_ = 0;
  Nanos beepEnds_ = 0;        // while the BIOS beep sounds; 0 when it does not
  bool interruptsEnabled_ = true;
  unsigned cliCount_ = 0;

  void Poll(Nanos watchedChange);
  void StartRun();
  void WaitForInput(Nanos until);
  void EndBeepIfDue();
  static Nanos TimeOfTick(std::uint32_t tick);
};

// The one machine of the process.
Machine& TheMachine();

}  // namespace pc
