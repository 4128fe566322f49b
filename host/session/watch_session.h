// A watcher's run (PCHOST_PEER=watch:HOST:PORT/CODE, or a page's watch
// link): the match's record as the offering side sends it (watchers.h),
// played on this machine's host as a replay plays it, each piece of input
// at the machine moment it went in there, in a folder of its own that holds
// the files the match started with. It catches up from the match's start
// at full speed (the clock runs CatchUpFactor times real time, without
// sound), then follows live a step or two behind the players, at their
// speed. Nothing of it reaches the match: this keyboard goes nowhere.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/common/machine_session.h"
#include "host/session/protocol.h"
#include "host/session/record.h"
#include "host/session/shared_folder.h"
#include "host/session/transport.h"
#include "platform/run.h"

namespace pc::session {

class WatchSession final : public common::MachineSession {
 public:
  static constexpr double CatchUpFactor = 10000;
  // Behind the players by at most this much, it follows them live.
  static constexpr Nanos LiveLag = 50 * NanosPerMilli;

  // The link's greeting is over (WatchStart came); `folder`: the match's
  // folder here, or none.
  WatchSession(const MachineConfig& config, std::unique_ptr<Transport> transport, protocol::Decoder decoder,
               std::unique_ptr<MatchFolder> folder);
  ~WatchSession() override;

  Clock::time_point Origin() const override { return origin_; }
  bool FixedSpeed() const override { return true; }
  double FixedFactor() const override { return CatchUpFactor; }
  void UseWall(std::function<Nanos()> wall) override { wall_ = std::move(wall); }
  void UseClock(common::MachineClock* clock) override { clock_ = clock; }
  Nanos Wall() const override;
  Nanos Now() const override { return now_; }
  void BeginWait(Nanos until, bool forInput) override;
  void EndWait() override;
  bool Advance(Nanos wall) override;
  bool Local(const common::MachineInput& input, bool pasted) override;
  Nanos NextDue() const override;
  int WakeDescriptor() override;
  std::string Note(unsigned& version) const override;
  void Finish(Nanos now, StopRun::Why why) override;
  std::vector<std::string> Report() const override;

  bool Live() const { return live_; }

 private:
  Clock::time_point origin_ = Clock::now();
  std::string program_;
  std::unique_ptr<Transport> transport_;
  protocol::Decoder decoder_;
  std::unique_ptr<MatchFolder> folder_;
  bool folderKept_ = false;
  std::function<Nanos()> wall_;
  common::MachineClock* clock_ = nullptr;
  // The record as it comes: its start (magic, version, header frame), the
  // bytes of a frame not yet whole, and the events read.
  std::string start_, partial_;
  std::deque<RecordEvent> events_;
  Nanos lastEvent_ = 0;
  Nanos through_ = 0;     // the match has passed this
  bool heardThrough_ = false;
  std::uint32_t speedMilli_ = 1000;
  bool live_ = false;
  bool over_ = false;     // the players' run is over, or the link
  std::string why_;
  Nanos now_ = 0;
  bool inWait_ = false, delivered_ = false;
  Nanos waitFrom_ = 0, waitUntil_ = 0;
  std::string note_;
  unsigned noteVersion_ = 0;

  void Pump();
  void TakeRecord(const std::string& bytes);
  void Follow();
  void Say(std::string note);
};

}  // namespace pc::session
