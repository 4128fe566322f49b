#include "host/session/watchers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace pc::session {
namespace {

// What may wait to go to one watcher before the next piece of the record.
constexpr std::size_t UnsentAtMost = 64 * 1024;
// What a watcher may say in all: a Bye, and a little more.
constexpr std::uint64_t MaxHeard = 16 * 1024;

}  // namespace

Watchers::Watchers(std::string record) : path_(std::move(record)) {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
}

Watchers::~Watchers() {
  End("the match is over");
  if (fd_ >= 0) ::close(fd_);
}

void Watchers::Add(WatcherLink watcher) {
  if (list_.size() >= MaxWatchers || fd_ < 0) {
    watcher.transport->Send(protocol::Encode(
        protocol::Bye{protocol::Bye::Why::Busy, fd_ < 0 ? "this match keeps no record to watch" : "as many watch as may"}));
    watcher.transport->Close();
    return;
  }
  list_.push_back({std::move(watcher)});
}

void Watchers::Through(Nanos through, std::uint32_t speedMilli) {
  through_ = std::max(through_, through);
  speed_ = speedMilli;
}

// The record as far as the file holds it, then how far the match has gone;
// false when the watcher is to go.
bool Watchers::Feed(Watcher& w) {
  Transport& t = *w.link.transport;
  std::string said = t.Receive();
  w.heard += said.size();
  w.link.decoder.Feed(said);
  while (auto m = w.link.decoder.Next()) {
    if (std::holds_alternative<protocol::Bye>(*m)) return false;
  }
  std::string why;
  if (t.Closed(why) || w.link.decoder.Failed() || w.heard > MaxHeard) return false;
  struct stat st {};
  const std::uint64_t size = ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  while (t.Unsent() < UnsentAtMost && w.sent < size) {
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(protocol::FileBytesAtOnce, size - w.sent)), '\0');
    ssize_t n = ::pread(fd_, piece.data(), piece.size(), static_cast<off_t>(w.sent));
    if (n <= 0) return true;
    piece.resize(static_cast<std::size_t>(n));
    t.Send(protocol::Encode(protocol::RecordBytes{piece}));
    w.sent += static_cast<std::uint64_t>(n);
  }
  if (w.sent < size || t.Unsent() >= UnsentAtMost) return true;
  if (!ended_.empty()) {
    t.Send(protocol::Encode(protocol::Bye{protocol::Bye::Why::Left, ended_}));
    t.Close();
    return false;
  }
  if (through_ > w.through || !w.anyThrough) {
    t.Send(protocol::Encode(protocol::Through{static_cast<std::uint64_t>(through_), speed_}));
    w.through = through_;
    w.anyThrough = true;
  }
  return true;
}

bool Watchers::Pump() {
  const std::size_t before = list_.size();
  std::erase_if(list_, [&](Watcher& w) { return !Feed(w); });
  return list_.size() != before;
}

void Watchers::End(const std::string& why) {
  if (!ended_.empty()) return;
  ended_ = why;
  // The record is whole (its end written): each gets the rest, as far as
  // its link takes it now, and the Bye.
  for (Watcher& w : list_) {
    Feed(w);
    w.link.transport->Close();
  }
  list_.clear();
}

}  // namespace pc::session
