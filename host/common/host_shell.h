// The host shell: what every host on the real clock does beside its devices.
//
// A host's own keys (full screen, the screenshot, the film, the speed key
// and back), what each does, the note a host shows over its picture and for
// how long, and the session's notes live here, once for every host. A host
// is then its devices: it hands the shell the keys its keyboard reports
// (before they go to the program) and each turn of its idle loop, draws the
// shell's note and title where it has room for them, and supplies the sound,
// its full screen if it has one, and where pictures of the run go
// (RunPictures) if it keeps files.
//
// Adding a host key: an entry in ShellKey and ShellKeyFor, and its case in
// HostShell::Do.
//
// Times here are real times since the machine clock's origin
// (MachineClock::RealElapsed): notes stay their length whatever the speed.
//
// Usage in a host:
//   common::HostShell shell_{clock_, devices, pictures};
//   // a key press, before the program's key mapping:
//   if (shell_.Key(key, mods, repeat, clock_.RealElapsed())) return;
//   // each turn of the idle loop, before presenting:
//   shell_.Tick(clock_.RealElapsed());
//   // drawing: shell_.Note(), until shell_.NoteEnds(); the title: shell_.Title(program)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/machine_speed.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/host_keys.h"

namespace pc::common {

enum class ShellKey : std::uint8_t {
  None,
  ToggleFullscreen,  // Alt+Enter
  Screenshot,        // Ctrl+F5: a PNG of the screen
  Film,              // Ctrl+F6: starts or ends a film of the run
  StepSpeed,         // F12 (SpeedKeyFor)
  NormalSpeed,       // Shift+F12
};

// The host key a key press is, None for the program's keys: the one table of
// them. Caps Lock and Num Lock do not matter.
ShellKey ShellKeyFor(HostKey key, Mods mods);

// Where a host's pictures of the run go: PNG screenshots and films, named
// "<program>-NNN.png" and "<program>-NNN.mp4" in the folder the host keeps
// them in. A host that keeps files offers one; the page has its own.
class RunPictures {
 public:
  virtual ~RunPictures() = default;
  // Writes the screen `view` shows at blink time `blink`, drawn afresh (none
  // of the host's notes) at `width` x `height`: what to say of it ("Saved
  // ...", or why it failed; "" when the host says it later itself).
  virtual std::string Screenshot(const DisplayView& view, Nanos blink, int width, int height) = 0;
  virtual bool Filming() const = 0;
  // Starts a film at real time `now`, or ends the one recording: what to say.
  virtual std::string ToggleFilm(Nanos now, const DisplayView& view) = 0;
  // The host shows `view` at real time `now` (and has since the last call).
  virtual void Follow(Nanos now, const DisplayView& view) = 0;
  // The speaker's wave as the host sounds it from real time `now`: `divisor`
  // 0 while silent.
  virtual void SpeakerChanged(Nanos now, unsigned divisor) = 0;
  // A film's failure while recording (the film is then dropped), once; else "".
  virtual std::string TakeFailure() = 0;
};

// What a host does at the shell's word.
class ShellDevices {
 public:
  virtual ~ShellDevices() = default;
  // The speaker's wave from real time `now` on (`divisor` 0: silent), when
  // the speed in force crosses the line of what is heard (Speed::Audible).
  virtual void SoundFrom(Nanos now, unsigned divisor) = 0;
  // The note to show changed (a new one, or it ended).
  virtual void NoteChanged() {}
  // What the host shows standing changed: the speed in force, a film being
  // made, the session's note (Title).
  virtual void StatusChanged() {}
  // Full screen and back; false where the host has none (Alt+Enter is then
  // the program's).
  virtual bool HasFullscreen() const { return false; }
  virtual void ToggleFullscreen() {}
  // The size of a screenshot of `view`: the picture as the host shows it.
  // The VGA's own 4:3 picture (VgaPictureSize) unless the host says otherwise.
  virtual void ScreenshotSize(const DisplayView& view, int& width, int& height);
};

// The 4:3 picture of a VGA screen at its own size: 640x480 in graphics,
// 720x540 for the text page's 720x400.
void VgaPictureSize(const DisplayView& view, int& width, int& height);

class HostShell {
 public:
  // How long a note stays (the session's: SessionNoteTime).
  static constexpr Nanos NoteTime = 2 * NanosPerSecond;

  // `pictures` may be null: the screenshot and film keys are then the
  // program's. The shell outlives none of them.
  HostShell(MachineClock& clock, ShellDevices& devices, RunPictures* pictures = nullptr);

  // A key press as the host's keyboard reports it, at real time `now`: true
  // when it is the host's (the program never sees it). A held key's repeats
  // are the host's too, and do nothing more.
  bool Key(HostKey key, Mods mods, bool repeat, Nanos now);
  // Whether this host has what the key needs.
  bool Takes(ShellKey key) const;
  // What the key does (for hosts that look the key up themselves).
  void Do(ShellKey key, Nanos now);
  // A speed asked for (the speed key, a page's menu), handed to the clock,
  // which puts it in force at once alone and leaves it to a match in one.
  // The note says the speed in force once it is.
  void AskSpeed(const Speed& speed, Nanos now);
  // Each turn of the host's idle loop: a speed a match put in force, the
  // session's note, the film's frames, a note that ended.
  void Tick(Nanos now);
  // The program has ended at real time `now` (a key, a signal, the window
  // closed): a film still recording lasts until then, not only until the
  // last turn of the loop, which may lie long before (a terminal's host
  // wakes for nothing while the program waits for a key).
  void ProgramEnded(Nanos now);
  // The program's speaker changed at machine time `at`.
  void SpeakerChanged(Nanos at, unsigned divisor);

  // The note over the picture ("" for none), and the real moment it ends
  // (NoDeadline while it stays or when there is none).
  const std::string& Note() const { return note_; }
  Nanos NoteEnds() const { return note_.empty() ? NoDeadline : noteEnds_; }
  // Shows `text` as the note from `now` for `length` (NoDeadline: until the next).
  void Say(std::string text, Nanos now, Nanos length = NoteTime);

  // The speed in force, as last said.
  const Speed& SpeedInForce() const { return speed_; }
  bool Filming() const { return pictures_ != nullptr && pictures_->Filming(); }
  // The session's last note (a match's delay and round trip, why it ended).
  const std::string& SessionNote() const { return sessionNote_; }
  // A title for the host's window: the program's name, the speed when it is
  // not 1x, a film being made, the session's note.
  std::string Title(std::string_view program) const;

 private:
  // Follows the clock's speed: the sound, the status and (with `say`, or
  // when it changed) the note.
  void FollowSpeed(Nanos now, bool say);
  void Screenshot(Nanos now);
  void Film(Nanos now);

  MachineClock& clock_;
  ShellDevices& devices_;
  RunPictures* pictures_;
  Speed speed_;
  std::string note_;
  Nanos noteEnds_ = NoDeadline;
  unsigned sessionSeen_ = 0;
  std::string sessionNote_;
};

}  // namespace pc::common
