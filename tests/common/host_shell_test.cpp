/*
 * Drives a HostShell by hand and checks what it shows and what it tells its host. Devices and
 * Pictures write down the calls they get, so a test can compare their exact order, and Match
 * serves as the active session where the speed or the note has to come from one. The moments given
 * to Do, Key and Tick are made-up numbers of nanoseconds, so seconds pass without waiting. A
 * session is set through a global function, not through the shell, so the tests that set one also
 * take it out again.
 */
#include "host/common/host_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/common/machine_session.h"
#include "platform/crt.h"
#include "platform/machine.h"
#include "tests/support/quiet_host.h"

namespace pc::common {
namespace {

constexpr Nanos Second = NanosPerSecond;

// What a host's devices were told, in order.
struct Devices : ShellDevices {
  bool fullscreen = false;  // the host has one
  std::vector<std::string> told;
  // The moment is left out of the record, so comparisons cover only the order and the divisor. A
  // divisor of 0 is how the shell asks for silence.
  void SoundFrom(Nanos, unsigned divisor) override { told.push_back("sound " + std::to_string(divisor)); }
  void NoteChanged() override { told.push_back("note"); }
  void StatusChanged() override { told.push_back("status"); }
  bool HasFullscreen() const override { return fullscreen; }
  void ToggleFullscreen() override { told.push_back("fullscreen"); }
};

// Takes the place of the host's screenshots and films: no file is written, and the strings
// returned are what the shell shows as its note.
struct Pictures : RunPictures {
  bool filming = false;
  std::string failure;
  std::vector<std::string> told;
  std::string Screenshot(const DisplayView&, Nanos, int width, int height) override {
    told.push_back("screenshot " + std::to_string(width) + "x" + std::to_string(height));
    return "Saved test-001.png";
  }
  bool Filming() const override { return filming; }
  std::string ToggleFilm(Nanos, const DisplayView&) override {
    // Flips first, so the answer tells the new state: the first call starts a film, the second
    // saves it.
    filming = !filming;
    return filming ? "Filming test-001.mp4" : "Saved test-001.mp4";
  }
  void Follow(Nanos, const DisplayView&) override {}
  void SpeakerChanged(Nanos, unsigned divisor) override { told.push_back("speaker " + std::to_string(divisor)); }
  // Empties failure as it hands it over, so one failure is reported a single time.
  std::string TakeFailure() override { return std::exchange(failure, {}); }
};

// A match of fixed speed, with a note.
class Match final : public MachineSession {
 public:
  std::string note;
  // Raised by the test together with note. A Tick that finds the same version again does not
  // repeat the note.
  unsigned noteVersion = 0;
  Clock::time_point Origin() const override { return origin_; }
  // This is what keeps the speed at 1x when the step key is used during a match.
  bool FixedSpeed() const override { return true; }
  void UseWall(std::function<Nanos()>) override {}
  Nanos Wall() const override { return 0; }
  Nanos Now() const override { return 0; }
  void BeginWait(Nanos, bool) override {}
  void EndWait() override {}
  bool Advance(Nanos) override { return false; }
  bool Local(const MachineInput&, bool) override { return false; }
  Nanos NextDue() const override { return NoDeadline; }
  std::string Note(unsigned& version) const override {
    version = noteVersion;
    return note;
  }
  void Finish(Nanos, StopRun::Why) override {}

 private:
  Clock::time_point origin_ = Clock::now();
};

TEST(HostShell, TheOneTableOfTheHostsKeys) {
  // Lock keys do not count, so Alt with NumLock is still Alt. An extra Ctrl or Alt spoils a match,
  // while Shift is let through with Ctrl+F5 but picks another action with F12.
  const std::vector<std::tuple<HostKey, Mods, ShellKey>> cases = {
      {HostKey::Enter, ModAlt, ShellKey::ToggleFullscreen},
      {HostKey::KeypadEnter, ModAlt | ModNumLock, ShellKey::ToggleFullscreen},
      {HostKey::Enter, ModAlt | ModCtrl, ShellKey::None},
      {HostKey::Enter, ModNone, ShellKey::None},
      {HostKey::F5, ModCtrl, ShellKey::Screenshot},
      {HostKey::F5, ModCtrl | ModShift | ModCapsLock, ShellKey::Screenshot},
      {HostKey::F5, ModCtrl | ModAlt, ShellKey::None},
      {HostKey::F5, ModNone, ShellKey::None},
      {HostKey::F6, ModCtrl, ShellKey::Film},
      {HostKey::F12, ModNone, ShellKey::StepSpeed},
      {HostKey::F12, ModShift, ShellKey::NormalSpeed},
      {HostKey::F12, ModCtrl, ShellKey::None},
      {HostKey::F11, ModNone, ShellKey::None},
  };
  for (const auto& [key, mods, want] : cases) {
    EXPECT_EQ(ShellKeyFor(key, mods), want) << static_cast<int>(key) << " mods " << static_cast<int>(mods);
  }
}

// A host without full screen or pictures leaves their keys to the program;
// a held key of the host's is the host's, once.
TEST(HostShell, KeysTheHostHasNothingForAreTheProgramsAndRepeatsDoNothing) {
  test_support::RunQuiet([] {
    MachineClock clock;
    Devices devices;
    // No pictures are passed and fullscreen is still false, so the three keys that need them come
    // back false, just as a plain A does.
    HostShell shell(clock, devices);
    EXPECT_FALSE(shell.Key(HostKey::Enter, ModAlt, false, 0));
    EXPECT_FALSE(shell.Key(HostKey::F5, ModCtrl, false, 0));
    EXPECT_FALSE(shell.Key(HostKey::F6, ModCtrl, false, 0));
    EXPECT_FALSE(shell.Key(HostKey::A, ModNone, false, 0));
    EXPECT_TRUE(shell.Key(HostKey::F12, ModNone, false, 0));
    // The third argument marks a repeat from a held key: the shell still claims it but does not
    // act on it.
    EXPECT_TRUE(shell.Key(HostKey::F12, ModNone, true, 0));
    // One step from 1x gives 8x. Had the repeat counted too, the speed would now be 64x.
    EXPECT_EQ(clock.speed(), (Speed{8, false}));
    // The same shell claims Alt+Enter from here on, which shows that HasFullscreen is asked when
    // the key comes and not once at construction.
    devices.fullscreen = true;
    EXPECT_TRUE(shell.Key(HostKey::Enter, ModAlt, false, 0));
    EXPECT_TRUE(shell.Key(HostKey::Enter, ModAlt, true, 0));
    EXPECT_EQ(std::count(devices.told.begin(), devices.told.end(), "fullscreen"), 1);
  });
}

// Each step says the speed for two seconds; the sound goes quiet above 8x
// and comes back with the tone that sounds, the film's with it.
TEST(HostShell, TheSpeedKeyStepsSaysTheSpeedAndSilencesTheSpeakerAbove8x) {
  test_support::RunQuiet([] {
    // A tone has to be sounding before the speed changes, or there would be nothing to silence and
    // bring back.
    Sound(440);
    MachineClock clock;
    Devices devices;
    Pictures pictures;
    HostShell shell(clock, devices, &pictures);
    const unsigned divisor = TheMachine().SpeakerDivisor();
    // With a divisor of 0 the restored tone could not be told from silence, so the test stops
    // here.
    ASSERT_NE(divisor, 0u);

    shell.Do(ShellKey::StepSpeed, Second);
    EXPECT_EQ(shell.Note(), "Speed 8x");
    // Said at 1 s and kept for two, so it ends at 3 s.
    EXPECT_EQ(shell.NoteEnds(), 3 * Second);
    EXPECT_EQ(devices.told, (std::vector<std::string>{"status", "note"}));  // 8x is still heard
    EXPECT_EQ(shell.Title("drox"), "drox (speed 8x)");

    devices.told.clear();
    shell.Do(ShellKey::StepSpeed, 2 * Second);
    EXPECT_EQ(shell.Note(), "Speed 64x");
    EXPECT_EQ(devices.told, (std::vector<std::string>{"sound 0", "status", "note"}));
    EXPECT_EQ(pictures.told, (std::vector<std::string>{"speaker 0"}));
    // The program's tones at 64x reach neither.
    shell.SpeakerChanged(clock.Now(), divisor);
    EXPECT_EQ(devices.told.size(), 3u);
    EXPECT_EQ(pictures.told.back(), "speaker 0");

    devices.told.clear();
    shell.Do(ShellKey::NormalSpeed, 3 * Second);
    // The sound comes before the status and the note, as it did on the way up, and carries the
    // divisor the machine holds now.
    EXPECT_EQ(devices.told, (std::vector<std::string>{"sound " + std::to_string(divisor), "status", "note"}));
    EXPECT_EQ(pictures.told.back(), "speaker " + std::to_string(divisor));
    EXPECT_EQ(shell.Title("drox"), "drox");

    devices.told.clear();
    // The note was said at 3 s and ends at 5 s: one nanosecond earlier it still stands, at the
    // moment itself it is gone.
    shell.Tick(5 * Second - 1);
    EXPECT_EQ(shell.Note(), "Speed 1x");
    shell.Tick(5 * Second);
    EXPECT_EQ(shell.Note(), "");
    EXPECT_EQ(shell.NoteEnds(), NoDeadline);
    // A single entry for two ticks: the first changed nothing and so told nothing.
    EXPECT_EQ(devices.told, (std::vector<std::string>{"note"}));
  });
}

// A match keeps its speed: the note says the speed in force, not the one
// asked for. A speed put in force by another way (a match's agreed step)
// is said when the shell next looks.
TEST(HostShell, TheNoteSaysTheSpeedInForce) {
  test_support::RunQuiet([] {
    SetActiveSession(std::make_unique<Match>());
    {
      MachineClock clock;
      Devices devices;
      HostShell shell(clock, devices);
      shell.Do(ShellKey::StepSpeed, 0);
      EXPECT_EQ(shell.Note(), "Speed 1x");
      EXPECT_EQ(clock.speed(), NormalSpeed);
      EXPECT_EQ(shell.Title("drox"), "drox");
    }
    TakeActiveSession();

    MachineClock clock;
    Devices devices;
    HostShell shell(clock, devices);
    // Goes past the shell, which finds the difference at its next Tick and then says, silences and
    // reports it as if its own key had been used.
    clock.SetSpeed(Speed{64, false});
    shell.Tick(Second);
    EXPECT_EQ(shell.Note(), "Speed 64x");
    EXPECT_EQ(devices.told, (std::vector<std::string>{"sound 0", "status", "note"}));
  });
}

TEST(HostShell, TheSessionsNoteStaysLongerAndIsInTheTitle) {
  test_support::RunQuiet([] {
    auto owned = std::make_unique<Match>();
    // The reference outlives the move below, because only the pointer changes hands and the object
    // stays where it is. It is good until the session is taken out.
    Match& match = *owned;
    SetActiveSession(std::move(owned));
    {
      MachineClock clock;
      Devices devices;
      HostShell shell(clock, devices);
      match.note = "Delay 30 ms, round trip 12 ms";
      match.noteVersion = 1;
      shell.Tick(Second);
      EXPECT_EQ(shell.Note(), match.note);
      // Counted from the Tick that found the note, with SessionNoteTime in place of the two
      // seconds of a speed note.
      EXPECT_EQ(shell.NoteEnds(), Second + SessionNoteTime);
      EXPECT_EQ(shell.Title("drox"), "drox - Delay 30 ms, round trip 12 ms");
      devices.told.clear();
      shell.Tick(2 * Second);  // the same note is not said again
      EXPECT_TRUE(devices.told.empty());
    }
    TakeActiveSession();
  });
}

// The screenshot is of the size the host gives (else the VGA's 4:3
// picture); the film's note stays while it films, and a failure is said.
TEST(HostShell, ScreenshotAndFilmKeys) {
  test_support::RunQuiet([] {
    MachineClock clock;
    Devices devices;
    Pictures pictures;
    HostShell shell(clock, devices, &pictures);
    EXPECT_TRUE(shell.Key(HostKey::F5, ModCtrl, false, Second));
    // In text mode the width is 720, and 720 * 3 / 4 gives 540.
    EXPECT_EQ(pictures.told, (std::vector<std::string>{"screenshot 720x540"}));
    EXPECT_EQ(shell.Note(), "Saved test-001.png");
    EXPECT_EQ(shell.NoteEnds(), 3 * Second);

    EXPECT_TRUE(shell.Key(HostKey::F6, ModCtrl, false, Second));
    EXPECT_EQ(shell.Note(), "Filming test-001.mp4");
    // No end while the film runs, so the Tick at 100 s below still finds the note.
    EXPECT_EQ(shell.NoteEnds(), NoDeadline);
    EXPECT_EQ(shell.Title("gyfedit"), "gyfedit (filming)");
    shell.Tick(100 * Second);
    EXPECT_EQ(shell.Note(), "Filming test-001.mp4");

    EXPECT_TRUE(shell.Key(HostKey::F6, ModCtrl, false, 101 * Second));
    EXPECT_EQ(shell.Note(), "Saved test-001.mp4");
    EXPECT_EQ(shell.NoteEnds(), 103 * Second);
    EXPECT_EQ(shell.Title("gyfedit"), "gyfedit");

    pictures.failure = "Film failed: disk full";
    // The saved note ended at 103 s. This Tick collects the failure through TakeFailure and shows
    // it in the same call.
    shell.Tick(104 * Second);
    EXPECT_EQ(shell.Note(), "Film failed: disk full");

    // The default size follows the video mode: in graphics it is 640x480, again 4:3.
    TheMachine().SetGraphicsMode();
    pictures.told.clear();
    shell.Do(ShellKey::Screenshot, 105 * Second);
    EXPECT_EQ(pictures.told, (std::vector<std::string>{"screenshot 640x480"}));
  });
}

}  // namespace
}  // namespace pc::common
