#include "host/session/watch_session.h"

#include <algorithm>
#include <cstdio>

#include "host/common/machine_speed.h"
#include "host/session/byte_codec.h"
#include "platform/machine.h"

namespace pc::session {
namespace {

constexpr std::size_t MagicAndVersion = 7;  // "PCREC" 0x1A and the format's version
// The record's events read ahead of the machine at most (a few MB): beyond,
// the link is read no more until the machine has played them, and the side
// that sends them waits, as a slow watcher's does.
constexpr std::size_t MaxEventsAhead = 65536;
// A frame of the record at most, as the record's reader takes one.
constexpr std::uint64_t MaxFrameBytes = 1 << 20;
// Behind by this much while live, it catches up at full speed again.
constexpr Nanos FallenBehind = NanosPerSecond;

std::string Seconds(Nanos n) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(n) / 1e9);
  return text;
}

// The size of the whole frame at the front of `bytes` (its length, payload
// and check), or 0 while it has not all come.
std::size_t WholeFrame(std::string_view bytes) {
  Reader r(bytes);
  std::uint64_t size = 0;
  if (!r.Number(size) || size > MaxFrameBytes || r.Left() < size + 4) return 0;
  return r.Offset() + static_cast<std::size_t>(size) + 4;
}

}  // namespace

WatchSession::WatchSession(const MachineConfig& config, std::unique_ptr<Transport> transport,
                           protocol::Decoder decoder, std::unique_ptr<MatchFolder> folder)
    : program_(config.programName),
      transport_(std::move(transport)),
      decoder_(std::move(decoder)),
      folder_(std::move(folder)) {
  Say("watching: catching up with the match");
}

WatchSession::~WatchSession() = default;

Nanos WatchSession::Wall() const { return wall_ ? std::max(now_, wall_()) : now_; }

void WatchSession::Say(std::string note) {
  note_ = std::move(note);
  ++noteVersion_;
}

void WatchSession::TakeRecord(const std::string& bytes) {
  partial_ += bytes;
  if (partial_.size() > MaxFrameBytes + 64 * 1024) {
    over_ = true;
    why_ = "the match's record came garbled (a frame longer than a record holds)";
    return;
  }
  for (;;) {
    if (start_.empty()) {
      // The record's start: its magic, version and header frame.
      if (partial_.size() < MagicAndVersion) return;
      std::size_t frame = WholeFrame(std::string_view(partial_).substr(MagicAndVersion));
      if (frame == 0) return;
      start_ = partial_.substr(0, MagicAndVersion + frame);
      partial_.erase(0, start_.size());
      try {
        Record header = ReadRecord(start_);
        if (header.header.program != program_) {
          over_ = true;
          why_ = "the match runs " + header.header.program + ", not " + program_;
          Say("watching: " + why_);
          return;
        }
      } catch (const RecordError& e) {
        over_ = true;
        why_ = std::string("the match's record came garbled (") + e.what() + ")";
        return;
      }
      continue;
    }
    std::size_t frame = WholeFrame(partial_);
    if (frame == 0) return;
    try {
      // A frame's events are timed from the one before it; read alone after
      // the start, they are timed from 0.
      Record r = ReadRecord(start_ + partial_.substr(0, frame));
      for (RecordEvent& e : r.events) {
        e.at += lastEvent_;
        events_.push_back(e);
      }
      if (!r.events.empty()) lastEvent_ = events_.back().at;
    } catch (const RecordError& e) {
      over_ = true;
      why_ = std::string("the match's record came garbled (") + e.what() + ")";
      return;
    }
    partial_.erase(0, frame);
  }
}

void WatchSession::Pump() {
  if (transport_ && !over_ && events_.size() < MaxEventsAhead) {
    decoder_.Feed(transport_->Receive());
    while (auto m = decoder_.Next()) {
      if (const auto* r = std::get_if<protocol::RecordBytes>(&*m)) {
        TakeRecord(r->bytes);
      } else if (const auto* t = std::get_if<protocol::Through>(&*m)) {
        through_ = std::max<Nanos>(through_, static_cast<Nanos>(t->nanos));
        speedMilli_ = t->speedMilli;
        heardThrough_ = true;
      } else if (const auto* bye = std::get_if<protocol::Bye>(&*m)) {
        // The record came whole first: what is left plays to its end.
        why_ = bye->text.empty() ? "the players' match is over" : "the match is over: " + bye->text;
        Say("watching: " + why_);
        transport_->Close();
        transport_.reset();
        break;
      } else {
        over_ = true;
        why_ = "the match's side sent what no watcher is sent";
      }
      if (over_) break;
    }
    std::string closed;
    if (transport_ && !over_ && (decoder_.Failed() || transport_->Closed(closed))) {
      why_ = decoder_.Failed() ? "the match's side sent bytes that are not the match protocol"
                               : "the link to the match was lost";
      Say("watching: " + why_);
      transport_.reset();
    }
    if (over_) {
      Say("watching: " + why_);
      if (transport_) transport_->Close();
      transport_.reset();
    }
  }
  // What the record holds is the match's as far as its last event, even
  // once the link is gone.
  if (!transport_ && !events_.empty()) through_ = std::max(through_, events_.back().at);
  Follow();
}

// Catching up runs the clock CatchUpFactor times real time (without
// sound); once machine time is a step or two behind the players it runs at
// their speed, held behind what the match has passed.
void WatchSession::Follow() {
  if (clock_ == nullptr) return;
  const Clock::time_point real = Clock::now();
  const common::Speed speed{speedMilli_ / 1000.0, false};
  if (!live_) {
    if (heardThrough_ && now_ + LiveLag >= through_) {
      live_ = true;
      clock_->SetSpeedFrom(speed, now_, real);
      Say("watching the match live");
    }
    return;
  }
  const Nanos wall = clock_->Wall();
  if (through_ > wall + FallenBehind && transport_) {
    live_ = false;
    clock_->SetSpeedFrom(common::Speed{CatchUpFactor, false}, now_, real);
    Say("watching: catching up with the match");
  } else if (wall > through_ + LiveLag || clock_->speed() != speed) {
    clock_->SetSpeedFrom(speed, std::max(now_, std::min(wall, through_)), real);
  }
}

void WatchSession::BeginWait(Nanos until, bool forInput) {
  (void)forInput;
  inWait_ = true;
  delivered_ = false;
  waitFrom_ = now_;
  waitUntil_ = std::max(until, now_);
}

void WatchSession::EndWait() { inWait_ = false; }

// As a replay hands the record over: in a wait, input goes in at its
// moment, all of that moment's together, and the wait ends there; time
// moves no further than the match has gone.
bool WatchSession::Advance(Nanos wall) {
  if (!inWait_) return false;
  if (delivered_) return true;
  Pump();
  if (wall == NoDeadline) wall = Wall();
  Nanos limit = std::min(waitUntil_, through_);
  if (live_) limit = std::min(limit, std::max(now_, wall));
  while (!events_.empty()) {
    const RecordEvent& e = events_.front();
    if (e.at > limit) break;
    if (e.kind == RecordEvent::Kind::End) {
      // The players' run ended there: ended by itself, it ends so here too;
      // from outside, time stands at its end.
      through_ = e.at;
      limit = std::min(limit, e.at);
      events_.pop_front();
      continue;
    }
    if (e.kind != RecordEvent::Kind::Input) {
      events_.pop_front();
      continue;
    }
    now_ = std::max(now_, e.at);
    const Nanos moment = e.at;
    while (!events_.empty() && events_.front().kind == RecordEvent::Kind::Input && events_.front().at == moment) {
      common::Deliver(events_.front().input);
      events_.pop_front();
    }
    delivered_ = true;
    return true;
  }
  now_ = std::max(now_, limit);
  return false;
}

bool WatchSession::Local(const common::MachineInput& input, bool pasted) {
  (void)input;
  (void)pasted;
  return false;
}

Nanos WatchSession::NextDue() const {
  if (!live_ && now_ < through_) return now_;  // catching up: as soon as it can
  if (!events_.empty() && events_.front().at <= through_) return events_.front().at;
  return NoDeadline;
}

int WatchSession::WakeDescriptor() { return transport_ ? transport_->Descriptor() : -1; }

std::string WatchSession::Note(unsigned& version) const {
  version = noteVersion_;
  return note_;
}

void WatchSession::Finish(Nanos now, StopRun::Why why) {
  (void)why;
  now_ = std::max(now_, now);
  if (transport_) {
    transport_->Send(protocol::Encode(protocol::Bye{protocol::Bye::Why::Left, {}}));
    transport_->Close();
    transport_.reset();
  }
  if (folder_) folderKept_ = folder_->Tidy();
}

std::vector<std::string> WatchSession::Report() const {
  std::vector<std::string> lines{"watched the match to " + Seconds(now_) + (why_.empty() ? "" : ": " + why_)};
  if (folderKept_) lines.push_back("what " + program_ + " saved as it followed the match is in the folder " + folder_->Path());
  return lines;
}

}  // namespace pc::session
