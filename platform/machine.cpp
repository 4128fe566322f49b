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

// Above this many polls without a wait, a poll counts as a busy wait even if
// the program did other things in between, so a loop that mixes work with
// polling still lets time pass on a virtual clock.
constexpr unsigned PollsBeforeForcedWait = 4096;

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
  activity_ = 0;
  activityAtIdle_ = ~0ull;
  EndStreak();
  keyboard_ = Keyboard{};
  mouse_.PowerOn();
  speakerDivisor_ = 0;
  interruptsEnabled_ = true;
  cliCount_ = 0;

  // BIOS data area of a VGA machine at the DOS prompt.
  Byte equipment = config.monochrome ? 0x31 : 0x21;  // floppy, 80-column colour or monochrome
  memory_[BiosLinear(BiosEquipment)] = equipment;
  memory_[BiosLinear(BiosMemorySize)] = 640 & 0xFF;
  memory_[BiosLinear(BiosMemorySize + 1)] = 640 >> 8;
  SetTextMode(config.monochrome ? 7 : 3, config.startAttr);

  ResetRuntime();
  ResetGraphics();
  ResetConsole();
}

void Machine::PowerOff() {
  if (host_ == nullptr) return;
  ShutdownRuntime();
  if (speakerDivisor_ != 0) SpeakerOff();
  host_ = nullptr;
}

Nanos Machine::Now() { return host_->Now(); }

std::uint32_t Machine::Ticks() {
  u128 t = static_cast<u128>(Now()) * PitHz / (static_cast<u128>(TicksDivisor) * NanosPerSecond);
  return static_cast<std::uint32_t>(t);
}

Nanos Machine::TimeOfTick(std::uint32_t tick) {
  u128 num = static_cast<u128>(tick) * TicksDivisor * NanosPerSecond;
  return static_cast<Nanos>((num + PitHz - 1) / PitHz);
}

bool Machine::BusyPoll(const void* site, Nanos due) {
  if (activity_ != activityAtIdle_) EndStreak();
  activityAtIdle_ = activity_;
  if (due != 0 && (streakDue_ == 0 || due < streakDue_)) streakDue_ = due;
  bool again = std::find(streakSites_.begin(), streakSites_.begin() + streakLength_, site) !=
               streakSites_.begin() + streakLength_;
  if (!again) {
    if (streakLength_ == StreakSites) {
      again = true;  // more sites than any loop of these programs has
    } else {
      streakSites_[streakLength_++] = site;
    }
  }
  return again || ++pollsWithoutWait_ > PollsBeforeForcedWait;
}

void Machine::EndStreak() {
  streakLength_ = 0;
  streakDue_ = 0;
  pollsWithoutWait_ = 0;
}

void Machine::IdleForInput(const void* site) {
  IdleRequest request;
  request.kind = IdleRequest::Kind::Input;
  request.busy = BusyPoll(site, 0);
  request.site = site;
  if (request.busy && streakDue_ != 0) {
    // The loop also watches the clock: the wait ends at its next change.
    IdleUntil(streakDue_);
    return;
  }
  host_->Idle(request);
  if (request.busy) EndStreak();
  activityAtIdle_ = activity_;
}

void Machine::IdleUntil(Nanos when) {
  IdleRequest request;
  request.kind = IdleRequest::Kind::Time;
  request.busy = true;
  request.until = when;
  while (Now() < when) host_->Idle(request);
  EndStreak();
  activityAtIdle_ = activity_;
}

void Machine::PollClock(Nanos nextChange, const void* site) {
  if (BusyPoll(site, nextChange)) IdleUntil(streakDue_);
}

// ---- Memory ---------------------------------------------------------------

Byte Machine::ReadB(Word seg, Word ofs, const void* site) {
  std::uint32_t a = LinearAddress(seg, ofs) & 0xFFFFF;
  std::uint32_t tick = BiosLinear(BiosTickCount);
  if (a >= tick && a < tick + 4) {
    if (a == tick) PollClock(TimeOfTick(Ticks() + 1), site);
    std::uint32_t count = Ticks() % 0x1800B0;  // the BIOS count wraps at midnight
    return static_cast<Byte>(count >> (8 * (a - tick)));
  }
  return memory_[a];
}

void Machine::WriteB(Word seg, Word ofs, Byte value) {
  std::uint32_t a = LinearAddress(seg, ofs) & 0xFFFFF;
  memory_[a] = value;
  if (a >= 0xA0000 && a < 0xC0000) {
    VideoChanged();
  } else if (a >= BiosLinear(BiosCursorPos) && a < BiosLinear(BiosCursorShape + 2)) {
    VideoChanged();  // cursor position or shape
  } else {
    ++activity_;
  }
}

// ---- Ports ------------------------------------------------------------------

Byte Machine::InPort(Word port, const void* site) {
  if (port == DisplayStatusPort) {
    PollClock(NextDisplayStatusChange(Now()), site);
    return DisplayStatusAt(Now());
  }
  return 0xFF;  // nothing else answers
}

void Machine::SetInterruptFlag(bool enabled) {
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

DisplayView Machine::Display() {
  DisplayView view;
  view.graphics = graphics_;
  view.text = TextPage();
  view.framebuffer = framebuffer_.data();
  view.cursorCol = memory_[BiosLinear(BiosCursorPos)];
  view.cursorRow = memory_[BiosLinear(BiosCursorPos + 1)];
  view.cursorEnd = memory_[BiosLinear(BiosCursorShape)] & 0x1F;
  Byte start = memory_[BiosLinear(BiosCursorShape + 1)];
  view.cursorStart = start & 0x1F;
  view.cursorVisible = (start & 0x20) == 0 && view.cursorCol < TextCols && view.cursorRow < TextRows;
  view.mouseShown = mouse_.CursorShown() && !graphics_;
  view.mouseCol = mouse_.X() / 8;
  view.mouseRow = mouse_.Y() / 8;
  view.version = videoVersion_;
  return view;
}

// ---- Speaker -------------------------------------------------------------------

void Machine::SpeakerOn(Word hz) {
  unsigned divisor = PitHz / hz;
  speakerDivisor_ = divisor;
  ++activity_;
  host_->SpeakerChanged(Now(), hz, divisor);
}

void Machine::SpeakerOff() {
  speakerDivisor_ = 0;
  ++activity_;
  host_->SpeakerChanged(Now(), 0, 0);
}

void Machine::Bell() {
  ++activity_;
  host_->Bell();
}

}  // namespace pc
