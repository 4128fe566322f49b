/*
 * Stands between a running program and its host, keeping memory, screen versions, speaker state
 * and the count of polls. The program's reads of the tick count and the display status port, and
 * its input polls, all meet in Poll, which turns a long enough run of them into a wait on the
 * host. Writes, drawing and sound raise activity_, which breaks such a run. The end of a beep is
 * noticed late, so speaker changes and waits first call EndBeepIfDue. PowerOn has to come first,
 * because the clock and the speaker are reached through host_.
 */
#include "platform/machine.h"

#include <algorithm>

#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/units.h"
#include "platform/vga_timing.h"

namespace pc {
namespace {

__extension__ using u128 = unsigned __int128;

constexpr std::uint32_t LinearAddress(Word seg, Word ofs) {
  return (static_cast<std::uint32_t>(seg) << 4) + ofs;
}
constexpr std::uint32_t BiosLinear(Word ofs) { return LinearAddress(BiosDataSeg, ofs); }

}  // namespace

Machine& TheMachine() {
  static Machine machine;
  return machine;
}

void Machine::PowerOn(Host& host, const MachineConfig& config) {
  host_ = &host;
  config_ = config;
  std::fill(memory_.begin(), memory_.end(), Byte{0});
  std::fill(framebuffer_.begin(), framebuffer_.end(), Byte{0});
  graphics_ = false;
  videoVersion_ = 0;
  wholeVersion_ = 0;
  rowVersions_.fill(0);
  activity_ = 0;
  // StartRun copies activity_, so it follows the reset to 0.
  StartRun();
  keyboard_ = Keyboard{};
  mouse_.PowerOn();
  toneDivisor_ = 0;
  toneHz_ = 0;
  beepEnds_ = 0;
  interruptsEnabled_ = true;
  cliCount_ = 0;

  // BIOS data area of a VGA machine at the DOS prompt.
  Byte equipment = config.monochrome ? 0x31 : 0x21;  // floppy, 80-column colour or monochrome
  memory_[BiosLinear(BiosEquipment)] = equipment;
  memory_[BiosLinear(BiosMemorySize)] = 640 & 0xFF;
  memory_[BiosLinear(BiosMemorySize + 1)] = 640 >> 8;
  // Needs the cleared memory above: it fills in the BIOS video fields and the text page.
  SetTextMode(config.monochrome ? 7 : 3, config.startAttr);

  ResetRuntime();
  ResetGraphics();
  ResetConsole();
}

void Machine::PowerOff(bool programEnded) {
  // A second PowerOff finds no host and does nothing. host_ is cleared last because the steps
  // between still use the clock and the speaker.
  if (host_ == nullptr) return;
  ShutdownRuntime(programEnded);
  EndBeepIfDue();
  if (beepEnds_ != 0) {
    // A beep still sounding is heard to its end.
    Nanos at = std::max(Now(), beepEnds_);
    beepEnds_ = 0;
    toneDivisor_ = 0;
    host_->SpeakerChanged(at, 0, 0);
  } else if (toneDivisor_ != 0) {
    SpeakerOff();
  }
  host_ = nullptr;
}

Nanos Machine::Now() { return host_->Now(); }

std::uint32_t Machine::Ticks() {
  // The product outgrows 64 bits once the clock passes about 4.3 hours, hence the 128-bit
  // arithmetic.
  u128 t = static_cast<u128>(Now()) * PitHz / (static_cast<u128>(TicksDivisor) * NanosPerSecond);
  return static_cast<std::uint32_t>(t);
}

Nanos Machine::TimeOfTick(std::uint32_t tick) {
  u128 num = static_cast<u128>(tick) * TicksDivisor * NanosPerSecond;
  // Rounds up, so that Ticks() has reached `tick` at the time returned. Tick 1 falls at
  // 54925401.15 ns and gives 54925402; rounded down, a wait would end with the count still at 0.
  return static_cast<Nanos>((num + PitHz - 1) / PitHz);
}

// ---- The idle point --------------------------------------------------------

void Machine::StartRun() {
  quietPolls_ = 0;
  pollsSinceWait_ = 0;
  watchedChange_ = 0;
  activityAtPoll_ = activity_;
}

void Machine::Poll(Nanos watchedChange) {
  // Work since the last poll ends the quiet run and forgets the clock it watched. pollsSinceWait_
  // is left alone, so a loop that draws between its polls still comes to the forced wait.
  if (activity_ != activityAtPoll_) {
    quietPolls_ = 0;
    watchedChange_ = 0;
    activityAtPoll_ = activity_;
  }
  ++quietPolls_;
  ++pollsSinceWait_;
  // 0 stands for a poll that watches no clock. Of several watched changes the earliest wins, so no
  // change is slept through.
  if (watchedChange != 0 && (watchedChange_ == 0 || watchedChange < watchedChange_)) {
    watchedChange_ = watchedChange;
  }
  bool quiet = quietPolls_ >= QuietPollsBeforeWait;
  if (!quiet && pollsSinceWait_ < PollsBeforeForcedWait) return;
  if (watchedChange_ != 0) {
    // The clock they watched has changed by the end, even if a real clock
    // passed it before the wait began: the polls after count afresh.
    IdleUntil(watchedChange_);
    StartRun();
  } else {
    // A quiet loop has nothing to do until input comes; a busy one has work left and must get
    // control back after a slice.
    WaitForInput(quiet ? NoDeadline : Now() + ForcedWaitSlice);
  }
}

void Machine::PollInput() { Poll(0); }

void Machine::WaitForInput(Nanos until) {
  EndBeepIfDue();
  IdleRequest request;
  request.kind = IdleRequest::Kind::Input;
  // The wait is cut at the beep's end so the speaker is switched back on time. It can therefore
  // return without input, and the program simply polls on.
  request.until = beepEnds_ != 0 ? std::min(until, beepEnds_) : until;
  host_->Idle(request);
  EndBeepIfDue();
  StartRun();
}

// A moment already past (Delay(0)) is no wait: the polls around it stay one run.
void Machine::IdleUntil(Nanos when) {
  IdleRequest request;
  request.kind = IdleRequest::Kind::Time;
  bool waited = false;
  // One request may not reach `when`: a beep ending at 100 splits a wait until 250 in two. The
  // clock is checked again after each.
  for (;;) {
    EndBeepIfDue();
    if (Now() >= when) break;
    request.until = beepEnds_ != 0 ? std::min(when, beepEnds_) : when;
    host_->Idle(request);
    waited = true;
  }
  if (waited) StartRun();
}

// ---- Memory ---------------------------------------------------------------

Byte Machine::ReadB(Word seg, Word ofs) {
  // Addresses wrap at 1 MB, as on the 8086: FFFF:0010 is linear 0.
  std::uint32_t a = LinearAddress(seg, ofs) & 0xFFFFF;
  std::uint32_t tick = BiosLinear(BiosTickCount);
  if (a >= tick && a < tick + 4) {
    // Only the lowest byte counts as a poll, so reading the whole count is one poll, not four. The
    // count is taken after it, since the poll may have waited.
    if (a == tick) Poll(TimeOfTick(Ticks() + 1));
    std::uint32_t count = Ticks() % 0x1800B0;  // the BIOS count wraps at midnight
    return static_cast<Byte>(count >> (8 * (a - tick)));
  }
  return memory_[a];
}

void Machine::WriteB(Word seg, Word ofs, Byte value) {
  std::uint32_t a = LinearAddress(seg, ofs) & 0xFFFFF;
  memory_[a] = value;
  if (a >= 0xA0000 && a < 0xC0000) {
    const std::uint32_t page = static_cast<std::uint32_t>(TextPage() - memory_.data());
    if (!graphics_ && a >= page && a < page + TextPageBytes) {
      // With 80 columns a row is 160 bytes, so offset 330 is in row 2.
      const int row = static_cast<int>(a - page) / (TextCols * 2);
      VideoRowsChanged(row, row);
    } else {
      VideoChanged();  // memory no row of the screen shows: a page, a mode, held as the whole screen
    }
  } else if (a >= BiosLinear(BiosCursorPos) && a < BiosLinear(BiosCursorShape + 2)) {
    OverlayChanged();  // cursor position or shape
  } else {
    ++activity_;
  }
}

// ---- Ports ------------------------------------------------------------------

Byte Machine::InPort(Word port) {
  if (port == DisplayStatusPort) {
    // Polls before reading, so that the status returned is the one after any wait.
    Poll(NextDisplayStatusChange(Now()));
    return DisplayStatusAt(Now());
  }
  return 0xFF;  // nothing else answers
}

void Machine::SetInterruptFlag(bool enabled) {
  // Counts every request to disable, also when interrupts are already off.
  if (!enabled) ++cliCount_;
  interruptsEnabled_ = enabled;
}

// ---- Display -----------------------------------------------------------------

void Machine::SetTextMode(Byte mode, Byte blankAttr) {
  bool mono = mode == 7;
  bool narrow = mode <= 1;
  memory_[BiosLinear(BiosVideoMode)] = mode;
  memory_[BiosLinear(BiosScreenCols)] = narrow ? 40 : 80;
  memory_[BiosLinear(BiosScreenCols + 1)] = 0;
  Word pageSize = narrow ? 2048 : 4096;
  memory_[BiosLinear(BiosPageSize)] = pageSize & 0xFF;
  memory_[BiosLinear(BiosPageSize + 1)] = pageSize >> 8;
  memory_[BiosLinear(BiosScreenRows)] = TextRows - 1;
  memory_[BiosLinear(BiosCursorPos)] = 0;
  memory_[BiosLinear(BiosCursorPos + 1)] = 0;
  memory_[BiosLinear(BiosCursorShape)] = mono ? 0x0C : 0x07;      // end line
  memory_[BiosLinear(BiosCursorShape + 1)] = mono ? 0x0B : 0x06;  // start line
  graphics_ = false;
  // TextPage reads the mode byte stored above to choose between B000h and B800h; called earlier,
  // it would blank the old mode's page.
  Byte* page = TextPage();
  for (int i = 0; i < TextPageBytes; i += 2) {
    page[i] = ' ';
    page[i + 1] = blankAttr;
  }
  VideoChanged();
}

void Machine::SetGraphicsMode() {
  memory_[BiosLinear(BiosVideoMode)] = GraphicsMode640x480;
  memory_[BiosLinear(BiosScreenCols)] = 80;
  memory_[BiosLinear(BiosScreenRows)] = 29;
  graphics_ = true;
  std::fill(framebuffer_.begin(), framebuffer_.end(), Byte{0});
  VideoChanged();
}

Byte Machine::VideoMode() const { return memory_[BiosLinear(BiosVideoMode)]; }

Byte* Machine::TextPage() {
  return &memory_[VideoMode() == 7 ? LinearAddress(MonoTextSeg, 0) : LinearAddress(ColorTextSeg, 0)];
}

void Machine::VideoRowsChanged(int first, int last) {
  // Both counters go up even when clamping leaves no row. A full change sets only wholeVersion_,
  // so a row's latest change is the later of that and its own version.
  ++videoVersion_;
  ++activity_;
  first = std::max(first, 0);
  last = std::min(last, (graphics_ ? GraphHeight : TextRows) - 1);
  for (int row = first; row <= last; ++row) rowVersions_[static_cast<std::size_t>(row)] = videoVersion_;
}

DisplayView Machine::Display() {
  DisplayView view;
  view.graphics = graphics_;
  // The view points into live memory and copies no cells or pixels, so later writes show through
  // it.
  view.text = TextPage();
  view.framebuffer = framebuffer_.data();
  view.cursorCol = memory_[BiosLinear(BiosCursorPos)];
  view.cursorRow = memory_[BiosLinear(BiosCursorPos + 1)];
  view.cursorEnd = memory_[BiosLinear(BiosCursorShape)] & 0x1F;
  Byte start = memory_[BiosLinear(BiosCursorShape + 1)];
  view.cursorStart = start & 0x1F;
  // Bit 5 of the start line hides the cursor, and so does a position off the screen, such as
  // column 80.
  view.cursorVisible = (start & 0x20) == 0 && view.cursorCol < TextCols && view.cursorRow < TextRows;
  view.mouseShown = mouse_.CursorShown() && !graphics_;
  view.mouseCol = mouse_.X() / 8;
  view.mouseRow = mouse_.Y() / 8;
  view.version = videoVersion_;
  view.rowVersions = rowVersions_.data();
  view.wholeVersion = wholeVersion_;
  return view;
}

// ---- Speaker -------------------------------------------------------------------

void Machine::SpeakerOn(Word hz) {
  // Reports a beep that is already over at its own end time, before the new tone replaces it.
  EndBeepIfDue();
  beepEnds_ = 0;
  // hz must not be 0. 440 gives divisor 2711.
  toneDivisor_ = PitHz / hz;
  toneHz_ = hz;
  ++activity_;
  host_->SpeakerChanged(Now(), hz, toneDivisor_);
}

void Machine::SpeakerOff() {
  EndBeepIfDue();
  beepEnds_ = 0;
  toneDivisor_ = 0;
  toneHz_ = 0;
  ++activity_;
  host_->SpeakerChanged(Now(), 0, 0);
}

void Machine::Bell() {
  EndBeepIfDue();
  ++activity_;
  Nanos now = Now();
  // A beep within a beep only moves the end: one at 0 ms and one at 100 ms sound until 225 ms. The
  // program's tone fields stay untouched, for EndBeepIfDue to restore.
  if (beepEnds_ == 0) host_->SpeakerChanged(now, PitHz / BeepDivisor, BeepDivisor);
  beepEnds_ = now + BeepLength;
  host_->Bell();
}

// The speaker goes back to the program's tone, or silence, at the beep's own
// end, however late the machine looks.
void Machine::EndBeepIfDue() {
  if (beepEnds_ == 0 || Now() < beepEnds_) return;
  Nanos at = beepEnds_;
  beepEnds_ = 0;
  host_->SpeakerChanged(at, toneHz_, toneDivisor_);
}

}  // namespace pc
