#include "host/web/web_session.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <sys/stat.h>

#include "host/common/machine_session.h"
#include "host/common/machine_speed.h"
#include "host/session/greeting.h"
#include "host/session/match_link.h"
#include "host/session/shared_folder.h"
#include "host/session/transport.h"
#include "host/session/watch_session.h"
#include "host/web/page_calls.h"
#include "platform/tree_open.h"

// The channel's side lives on globalThis.pcNetplay: in the program's worker
// (site/program-worker.js), which hands the bytes on to the page's site/netplay.js.

EM_JS(int, pc_netplay_role, (), { return globalThis.pcNetplay ? pcNetplay.matchRole() : 0; });
EM_JS(void, pc_netplay_send, (const char* bytes, int size), { pcNetplay.matchSend(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(int, pc_netplay_pending, (), { return pcNetplay.matchPending(); });
EM_JS(int, pc_netplay_take, (char* out, int size), { return pcNetplay.matchTake(HEAPU8.subarray(out, out + size)); });
EM_ASYNC_JS(void, pc_netplay_wait, (double ms), { await pcNetplay.matchWait(ms); });
// Why the channel closed, into `out` (at most `size` bytes); 0 while it is open.
EM_JS(int, pc_netplay_closed, (char* out, int size), {
  const why = pcNetplay.matchClosed();
  if (why === null) return 0;
  stringToUTF8(String(why), out, size);
  return 1;
});
EM_JS(void, pc_netplay_close, (const char* why), { pcNetplay.matchClose(UTF8ToString(why)); });
EM_JS(void, pc_netplay_note, (const char* text), { pcNetplay.matchNote(UTF8ToString(text)); });
EM_JS(void, pc_netplay_record, (const char* path), { if (globalThis.pcNetplay) pcNetplay.recordKept(UTF8ToString(path)); });
EM_JS(void, pc_netplay_folder, (const char* name), { if (globalThis.pcNetplay) pcNetplay.folderKept(UTF8ToString(name)); });
// The watchers' channels on the inviting page, each by its number.
EM_JS(int, pc_watcher_take, (), { return pcNetplay.watcherTake(); });
EM_JS(int, pc_watcher_pending, (int id), { return pcNetplay.watcherPending(id); });
EM_JS(int, pc_watcher_bytes, (int id, char* out, int size), { return pcNetplay.watcherTakeBytes(id, HEAPU8.subarray(out, out + size)); });
EM_JS(void, pc_watcher_send, (int id, const char* bytes, int size), { pcNetplay.watcherSend(id, HEAPU8.slice(bytes, bytes + size)); });
EM_JS(int, pc_watcher_closed, (int id), { return pcNetplay.watcherClosed(id) ? 1 : 0; });
EM_JS(void, pc_watcher_close, (int id), { pcNetplay.watcherClose(id); });

namespace pc::web {
namespace {

using Clock = std::chrono::steady_clock;

// Where the record of the page's run is kept, in the page's memory (the
// page offers it as a download).
constexpr const char* RecordFolder = "/records";
constexpr Nanos GreetingPatience = 10 * NanosPerSecond;
// The data channel came from the invitation, which only the friend had: the
// greeting's code has nothing more to prove.
constexpr const char* ChannelCode = "data-channel";
// Where the match's note says its record is.
constexpr const char* RecordsHere = "the menu's Run record";

enum Role { NoMatch = 0, Offered = 1, Joined = 2, Watching = 3 };

// The bytes of the friend's data channel, as the match reads and writes them.
class ChannelTransport final : public session::Transport {
 public:
  ChannelTransport(common::MachineSession*& session, const bool& leaving) : session_(session), leaving_(leaving) {}
  void Send(std::string_view bytes) override { pc_netplay_send(bytes.data(), static_cast<int>(bytes.size())); }
  std::string Receive() override {
    ShowNote();
    // A piece at a time, as the TCP transport reads: a flood is read as
    // fast as it is handled.
    std::string bytes(std::min<std::size_t>(static_cast<std::size_t>(pc_netplay_pending()), 64 << 10), '\0');
    if (!bytes.empty()) bytes.resize(static_cast<std::size_t>(pc_netplay_take(bytes.data(), static_cast<int>(bytes.size()))));
    return bytes;
  }
  void Wait(Nanos timeout) override { pc_netplay_wait(static_cast<double>(timeout) / 1e6); }
  // The friend's bytes wake the host's sleep as its events do (the worker
  // ends it when they come): a match at rest sleeps as a waiting program.
  bool WakesHost() const override { return true; }
  bool Closed(std::string& why) const override {
    char text[512];
    if (pc_netplay_closed(text, sizeof text) == 0) return false;
    why = text;
    return true;
  }
  // The match closes the channel once it has said why it ended (its note):
  // the page shows that, not the channel's own end.
  void Close() override {
    std::string why = "The match is over: the program ended on this page.";
    if (session_ != nullptr && leaving_) {
      // How it ended here: "you ended gyfedit", "you left".
      for (const std::string& line : session_->Report()) {
        if (line.starts_with("the match ended: ")) why = "The match is over: " + line.substr(17) + ".";
      }
    } else if (session_ != nullptr) {
      unsigned version = 0;
      why = session_->Note(version);
    }
    pc_netplay_close(why.c_str());
  }

 private:
  // The match's note (delay and round trip) as it changes: the match reads
  // the channel every step, so this is a good moment.
  void ShowNote() {
    if (session_ == nullptr) return;
    unsigned version = 0;
    std::string note = session_->Note(version);
    if (version != noteVersion_) {
      noteVersion_ = version;
      pc_netplay_note(note.c_str());
    }
  }
  common::MachineSession*& session_;
  const bool& leaving_;
  unsigned noteVersion_ = 0;
};

// A watcher's channel on the inviting page.
class WatcherChannel final : public session::Transport {
 public:
  explicit WatcherChannel(int id) : id_(id) {}
  ~WatcherChannel() override { Close(); }
  void Send(std::string_view bytes) override {
    if (!closed_) pc_watcher_send(id_, bytes.data(), static_cast<int>(bytes.size()));
  }
  std::string Receive() override {
    std::string bytes(std::min<std::size_t>(static_cast<std::size_t>(pc_watcher_pending(id_)), 64 << 10), '\0');
    if (!bytes.empty()) bytes.resize(static_cast<std::size_t>(pc_watcher_bytes(id_, bytes.data(), static_cast<int>(bytes.size()))));
    return bytes;
  }
  void Wait(Nanos) override {}
  bool Closed(std::string& why) const override {
    if (!closed_ && pc_watcher_closed(id_) == 0) return false;
    why = "the watcher left";
    return true;
  }
  void Close() override {
    if (closed_) return;
    closed_ = true;
    pc_watcher_close(id_);
  }

 private:
  int id_;
  bool closed_ = false;
};

// The inviting page's door: the watchers the page hands over, each greeted
// as the native door greets one (the folder the match started with, then
// the record).
class PageDoor final : public session::Door {
 public:
  PageDoor(const session::protocol::Hello& mine, std::shared_ptr<const session::FolderSnapshot> folder)
      : mine_(mine), folder_(std::move(folder)) {}
  void Pump() override {
    while (int id = pc_watcher_take()) {
      auto caller = std::make_unique<Caller>(Caller{std::make_unique<WatcherChannel>(id), {},
                                                    session::Greeting(mine_, mine_.code, session::MatchStep,
                                                                      GreetingPatience, Clock::now(), [this](std::string&) {
                                                                        return folder_;
                                                                      })});
      caller->greeting.AnswerBusy();
      callers_.push_back(std::move(caller));
    }
    std::erase_if(callers_, [&](const std::unique_ptr<Caller>& c) {
      if (!c->greeting.Step(*c->transport, c->decoder)) return false;
      if (c->greeting.Result().watcher) watchers_.push_back({std::move(c->transport), std::move(c->decoder)});
      return true;
    });
  }
  int Descriptor() const override { return -1; }
  std::vector<session::WatcherLink> TakeWatchers() override { return std::exchange(watchers_, {}); }

 private:
  struct Caller {
    std::unique_ptr<session::Transport> transport;
    session::protocol::Decoder decoder;
    session::Greeting greeting;
  };
  session::protocol::Hello mine_;
  std::shared_ptr<const session::FolderSnapshot> folder_;
  std::vector<std::unique_ptr<Caller>> callers_;
  std::vector<session::WatcherLink> watchers_;
};

// The speed the page's address asks for (?speed=), for both pages: the
// inviting page's, or the friend's when it asks none.
session::protocol::Hello HelloOf(const MachineConfig& config) {
  session::protocol::Hello hello;
  hello.program = config.programName;
  hello.programsVersion = std::string(session::ProgramsVersion());
  hello.args = config.args;
  hello.code = ChannelCode;
  if (std::optional<common::Speed> speed = common::ParseSpeed(page::Setting("speed"))) {
    hello.speedMilli = session::MatchSpeedMilli(*speed);
  }
  return hello;
}

}  // namespace

PageSession::PageSession(const MachineConfig& config) {
  ::mkdir(RecordFolder, 0755);
  const std::string record = std::string(RecordFolder) + "/" + config.programName + ".rec";
  std::unique_ptr<session::MatchLink> match;
  std::unique_ptr<session::MatchFolder> folder;
  Clock::time_point origin = Clock::now();
  std::string why;
  if (int role = pc_netplay_role(); role != NoMatch) {
    auto transport = std::make_unique<ChannelTransport>(session_, leaving_);
    session::protocol::Decoder decoder;
    const session::protocol::Hello hello = HelloOf(config);
    if (role == Offered) {
      session::Greeted g = session::Greet(*transport, decoder, hello, hello.code, session::MatchStep,
                                          GreetingPatience, session::ScanProgramFolder);
      if (g.accepted) {
        origin = Clock::now();
        match = std::make_unique<session::MatchLink>(std::move(transport), std::move(decoder), true,
                                                     g.start, origin, RecordsHere, g.roundTrip);
        match->SetDoor(std::make_unique<PageDoor>(hello, g.folder));
        match->SetRecordFile(record);
      } else {
        why = g.why;
      }
    } else if (role == Watching) {
      // The inviting page's match, followed from its start.
      std::string ignored;
      std::shared_ptr<const session::FolderSnapshot> own = session::ScanProgramFolder(ignored);
      session::protocol::Hello watching = hello;
      watching.watch = true;
      watching.speedMilli = 0;
      if (own) watching.folderDigest = own->Digest();
      folder = std::make_unique<session::MatchFolder>();
      const session::JoinFolder into{folder.get(), session::NewMatchFolderName(config.programName), own.get()};
      if (session::Join(*transport, decoder, watching, GreetingPatience, why, into)) {
        if (!folder->Path().empty()) dos::SetProgramFolder(folder->Path());
        auto watch = std::make_unique<session::WatchSession>(
            config, std::move(transport), std::move(decoder), folder->Path().empty() ? nullptr : std::move(folder));
        session_ = watch.get();
        common::SetActiveSession(std::move(watch));
        return;
      }
      folder->Tidy();
      folder.reset();
      pc_netplay_close(("Nothing to watch: " + why + ".").c_str());
      why.clear();
    } else {
      // The friend's folder, in one of the match's own beside this page's
      // files (this page's own, where the two were the same already).
      std::string ignored;
      std::shared_ptr<const session::FolderSnapshot> own = session::ScanProgramFolder(ignored);
      session::protocol::Hello joining = hello;
      if (own) joining.folderDigest = own->Digest();
      folder = std::make_unique<session::MatchFolder>();
      const session::JoinFolder into{folder.get(), session::NewMatchFolderName(config.programName), own.get()};
      if (std::optional<session::Joined> joined =
              session::Join(*transport, decoder, joining, GreetingPatience, why, into)) {
        // The offering side started its clock when it sent the Start: half a
        // round trip ago.
        origin = Clock::now() - std::chrono::nanoseconds(joined->roundTrip / 2);
        match = std::make_unique<session::MatchLink>(std::move(transport), std::move(decoder), false,
                                                     joined->start, origin, RecordsHere, joined->roundTrip);
      } else {
        folder->Tidy();
      }
      if (!match || folder->Path().empty()) folder.reset();
    }
    if (!match && !why.empty()) {
      pc_netplay_close(("No match: " + why + ".").c_str());
    }
    if (!match) origin = Clock::now();
  }
  auto session = std::make_unique<session::Session>(config, record, std::move(match), origin);
  if (folder) {
    dos::SetProgramFolder(folder->Path());
    session->SetMatchFolder(std::move(folder));
  }
  session_ = match_ = session.get();
  common::SetActiveSession(std::move(session));
  pc_netplay_record(record.c_str());
}

void PageSession::Finish(Nanos now, StopRun::Why why) {
  if (finished_) return;
  finished_ = true;
  leaving_ = true;
  session_->Finish(now, why);
  // The copies of the friend's files went; what the run saved stays, in
  // the match's folder of this page's files.
  if (const std::string* kept = match_ != nullptr ? match_->KeptFolder() : nullptr) {
    page::KeepFiles();
    pc_netplay_folder(kept->c_str());
  }
}

PageSession::~PageSession() {
  common::TakeActiveSession();
}

}  // namespace pc::web
