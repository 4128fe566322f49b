// The session of a real-clock host's run (common::MachineSession): machine
// time paced to the real clock that moves only inside waits, the record of
// the run's input (PCHOST_RECORD), and, with a match, the lockstep with the
// second machine.
//
// How time moves, so that the run is a function of its input (as dosrun
// --replay gives it again):
//   - machine time stands still outside waits;
//   - within a wait it moves towards the real clock, never past the wait's
//     end; input goes in at a moment after the wait began, and the wait
//     ends there;
//   - a wait for input that the host leaves early still ends at its own
//     end (when it has one);
//   - in a match it moves in steps: the input of a step goes in at the
//     step's first moment, and the clock waits at a step whose input from
//     the other machine has not come; while the program waits for input
//     with no end and none is scheduled, it stops where both machines
//     closed their steps (the match rests) and catches up with the real
//     clock when input comes.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/common/machine_session.h"
#include "host/session/match.h"
#include "host/session/record.h"
#include "host/session/shared_folder.h"
#include "platform/run.h"

namespace pc::session {

class Session final : public common::MachineSession {
 public:
  // `record`: where the record goes (none when empty). `match`: the match,
  // its peer met and greeted already, or none.
  Session(const MachineConfig& config, const std::string& record, std::unique_ptr<Match> match = nullptr,
          Clock::time_point origin = Clock::now());
  ~Session() override;

  Clock::time_point Origin() const override { return origin_; }
  bool FixedSpeed() const override;
  double FixedFactor() const override;
  bool AskSpeed(double factor) override;
  void UseWall(std::function<Nanos()> wall) override { wall_ = std::move(wall); }
  void UseClock(common::MachineClock* clock) override { clock_ = clock; }
  Nanos Wall() const override;
  Nanos Now() const override { return now_; }
  Nanos KeysDue() const override;
  void BeginWait(Nanos until, bool forInput) override;
  void EndWait() override;
  bool Advance(Nanos wall) override;
  bool Local(const common::MachineInput& input, bool pasted) override;
  std::size_t PasteRoom(std::size_t bufferRoom) const override;
  Nanos NextDue() const override;
  int WakeDescriptor() override;
  std::string Note(unsigned& version) const override;
  void Finish(Nanos now, StopRun::Why why) override;

  // The joining side's folder of the match's own, where the run reads the
  // offering side's files and saves its own: at the end, what is as it came
  // is taken away, and the report names the folder if anything remains.
  void SetMatchFolder(std::unique_ptr<MatchFolder> folder) { folder_ = std::move(folder); }
  // After Finish: the match's folder where the run saved something in it.
  const std::string* KeptFolder() const { return folderKept_ ? &folder_->Path() : nullptr; }

  // A line for the host to show while no match says anything (why a match
  // could not begin).
  void SetNote(std::string note) {
    note_ = std::move(note);
    ++noteVersion_;
  }

  // Lines to say on standard error after the run (the record kept, why the
  // match ended).
  std::vector<std::string> Report() const override;
  const std::string& RecordPath() const;

 private:
  Clock::time_point origin_;
  std::string program_;
  std::function<Nanos()> wall_;
  common::MachineClock* clock_ = nullptr;
  std::unique_ptr<RecordWriter> writer_;
  std::unique_ptr<Match> match_;
  std::unique_ptr<MatchFolder> folder_;
  bool folderKept_ = false;
  std::string recordError_;
  std::string note_;
  unsigned noteVersion_ = 0;
  Nanos now_ = 0;
  bool inWait_ = false;
  bool forInput_ = false;
  bool delivered_ = false;
  bool finished_ = false;
  bool unflushed_ = false;
  bool watched_ = false;  // the host sleeps on the match's descriptor
  // Local input of the host's hand-over in progress went to the match: the
  // next is of the same wait (protocol::StepInput::first).
  mutable bool groupOpen_ = false;
  Nanos waitFrom_ = 0;
  Nanos waitUntil_ = 0;
  Nanos quietFrom_ = 0;  // the last input's moment (or the start)
  Nanos nextMark_ = NanosPerSecond;
  std::vector<protocol::StepInput> pending_;  // local input from outside a wait
  std::deque<protocol::StepInput> held_;      // a match's input waiting for room
  enum class Whose : std::uint8_t { None, Mine, Theirs } lastInput_ = Whose::None;  // of a match's input

  Nanos NeededBy() const;
  bool Release();
  void TakeSpeeds(std::vector<protocol::StepInput>& due, Nanos at);
  bool CanRelease() const;
  // The host wakes when the other machine says something.
  bool Listening() const { return match_ && (watched_ || match_->WakesHost()); }
  bool Stepping() const;
  void ShowRest();
  void MoveTo(Nanos t);
  void Put(const common::MachineInput& input);
  void Write(const RecordEvent& e);
  void FlushRecord();
};

}  // namespace pc::session
