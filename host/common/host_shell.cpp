/*
 * Turns key presses, clock speed changes and idle-loop turns into calls on a host's devices and
 * its optional picture store, and keeps the one note shown over the picture. A press goes through
 * the key table, then a check that the host can serve it, then its action. The last speed followed
 * is held apart from the clock's own, so a change is noticed by comparing the two, at a key press
 * or at the next turn. Each new note replaces the one before.
 */
#include "host/common/host_shell.h"

#include <utility>

#include "host/common/machine_session.h"
#include "platform/machine.h"

namespace pc::common {

// Alt and Ctrl exclude each other in the tests here, so Ctrl+Alt+F5 is no screenshot and falls
// through to the speed key lookup.
ShellKey ShellKeyFor(HostKey key, Mods mods) {
  const bool alt = (mods & ModAlt) != 0, ctrl = (mods & ModCtrl) != 0;
  if (alt && !ctrl && (key == HostKey::Enter || key == HostKey::KeypadEnter)) return ShellKey::ToggleFullscreen;
  if (ctrl && !alt && key == HostKey::F5) return ShellKey::Screenshot;
  if (ctrl && !alt && key == HostKey::F6) return ShellKey::Film;
  switch (SpeedKeyFor(key, mods)) {
    case SpeedKey::Step: return ShellKey::StepSpeed;
    case SpeedKey::Normal: return ShellKey::NormalSpeed;
    case SpeedKey::None: break;
  }
  return ShellKey::None;
}

void VgaPictureSize(const DisplayView& view, int& width, int& height) {
  width = view.graphics ? GraphWidth : 720;
  height = width * 3 / 4;
}

void ShellDevices::ScreenshotSize(const DisplayView& view, int& width, int& height) {
  VgaPictureSize(view, width, height);
}

HostShell::HostShell(MachineClock& clock, ShellDevices& devices, RunPictures* pictures)
    : clock_(clock), devices_(devices), pictures_(pictures), speed_(clock.speed()) {}

bool HostShell::Takes(ShellKey key) const {
  switch (key) {
    case ShellKey::None: return false;
    case ShellKey::ToggleFullscreen: return devices_.HasFullscreen();
    case ShellKey::Screenshot:
    case ShellKey::Film: return pictures_ != nullptr;
    case ShellKey::StepSpeed:
    case ShellKey::NormalSpeed: return true;
  }
  return false;
}

bool HostShell::Key(HostKey key, Mods mods, bool repeat, Nanos now) {
  const ShellKey shellKey = ShellKeyFor(key, mods);
  if (!Takes(shellKey)) return false;
  if (!repeat) Do(shellKey, now);
  return true;
}

void HostShell::Do(ShellKey key, Nanos now) {
  // Checked again because hosts may call this without going through Key; Screenshot and Film use
  // pictures_ with no null test of their own.
  if (!Takes(key)) return;
  switch (key) {
    case ShellKey::None: break;
    case ShellKey::ToggleFullscreen: devices_.ToggleFullscreen(); break;
    case ShellKey::Screenshot: Screenshot(now); break;
    case ShellKey::Film: Film(now); break;
    // Steps from the speed asked for, which can differ from the one in force while an earlier
    // request was answered Later.
    case ShellKey::StepSpeed: AskSpeed(NextSpeed(clock_.SpeedAsked()), now); break;
    case ShellKey::NormalSpeed: AskSpeed(NormalSpeed, now); break;
  }
}

void HostShell::AskSpeed(const Speed& speed, Nanos now) {
  // On its way, the speed is said when it comes into force (Tick); not
  // taken, the note says the speed that stays.
  if (clock_.Ask(speed) == MachineClock::Answer::Later) return;
  FollowSpeed(now, true);
}

// Up to 8x the speaker is heard, its tones as short as the clock makes
// them; faster it is silent (Speed::Audible), the film's sound too.
void HostShell::FollowSpeed(Nanos now, bool say) {
  const Speed& speed = clock_.speed();
  if (speed != speed_) {
    // Must be worked out before speed_ is overwritten, or the old speed's audibility is lost.
    const bool audibleChanged = speed.Audible() != speed_.Audible();
    speed_ = speed;
    if (audibleChanged) {
      // Changes made while inaudible never reached the device, so the tone now sounding is fetched
      // from the machine.
      const unsigned divisor = speed.Audible() ? TheMachine().SpeakerDivisor() : 0;
      const Nanos real = clock_.RealElapsed();
      devices_.SoundFrom(real, divisor);
      if (pictures_ != nullptr) pictures_->SpeakerChanged(real, divisor);
    }
    devices_.StatusChanged();
    say = true;
  }
  if (say) Say("Speed " + speed_.Label(), now);
}

void HostShell::SpeakerChanged(Nanos at, unsigned divisor) {
  const Nanos real = clock_.RealNanosOf(at);
  const bool audible = clock_.speed().Audible();
  // While inaudible the device is told nothing, having had its 0 from FollowSpeed; the film is
  // given 0 each time.
  if (audible) devices_.SoundFrom(real, divisor);
  if (pictures_ != nullptr) pictures_->SpeakerChanged(real, audible ? divisor : 0);
}

// Order decides which note wins in one turn: a session note replaces a speed note, and a film
// failure replaces both.
void HostShell::Tick(Nanos now) {
  FollowSpeed(now, false);
  // A match's delay and round trip, or why it ended.
  if (std::string text; NewSessionNote(sessionSeen_, text)) {
    sessionNote_ = text;
    Say(std::move(text), now, SessionNoteTime);
    devices_.StatusChanged();
  }
  if (pictures_ != nullptr) {
    pictures_->Follow(now, TheMachine().Display());
    if (std::string failure = pictures_->TakeFailure(); !failure.empty()) {
      Say(std::move(failure), now);
      devices_.StatusChanged();
    }
  }
  // A note said at 5 s for 2 s goes at the first turn at or after 7 s.
  if (!note_.empty() && noteEnds_ != NoDeadline && now >= noteEnds_) {
    note_.clear();
    devices_.NoteChanged();
  }
}

void HostShell::ProgramEnded(Nanos now) {
  if (pictures_ != nullptr) pictures_->Follow(now, TheMachine().Display());
}

void HostShell::Say(std::string text, Nanos now, Nanos length) {
  note_ = std::move(text);
  // NoDeadline is a marker, not a length, so it is kept as it is and never added to now.
  noteEnds_ = length == NoDeadline ? NoDeadline : now + length;
  devices_.NoteChanged();
}

void HostShell::Screenshot(Nanos now) {
  const DisplayView view = TheMachine().Display();
  int width = 0, height = 0;
  devices_.ScreenshotSize(view, width, height);
  // An empty answer leaves the note already showing in place.
  if (std::string said = pictures_->Screenshot(view, now, width, height); !said.empty()) Say(std::move(said), now);
}

// The film's note stays while it films.
void HostShell::Film(Nanos now) {
  std::string said = pictures_->ToggleFilm(now, TheMachine().Display());
  // Filming() is asked after the toggle: true means a film has just begun and its note stays,
  // false gives the note its usual time.
  Say(std::move(said), now, pictures_->Filming() ? NoDeadline : NoteTime);
  devices_.StatusChanged();
}

std::string HostShell::Title(std::string_view program) const {
  std::string title = program.empty() ? "PC" : std::string(program);
  if (speed_ != NormalSpeed) title += " (speed " + speed_.Label() + ")";
  if (Filming()) title += " (filming)";
  // The session's text stays in the title after its note has ended, since Tick clears only note_.
  if (!sessionNote_.empty()) title += " - " + sessionNote_;
  return title;
}

}  // namespace pc::common
