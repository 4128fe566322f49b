/*
 * Turns the settings PCHOST_RECORD and PCHOST_PEER into the session a run uses.
 * OpenFromEnvironment has ParsePeer split the peer text, then hands the result to WatchPeer, Offer
 * or JoinPeer, which connect to the other machine and exchange greetings before they return.
 * Failing to meet the other machine is no error: the run goes on alone, with a note to show. A
 * joining or watching run may get a folder of its own, and the program folder is switched to it
 * only after the old one has been scanned and the new name chosen from it.
 */
#include "host/session/session_environment.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "host/common/machine_speed.h"
#include "host/session/greeting.h"
#include "host/session/shared_folder.h"
#include "host/session/match_link.h"
#include "host/session/tcp_door.h"
#include "host/session/tcp_transport.h"
#include "host/session/watch_session.h"
#include "platform/tree_open.h"

namespace pc::session {
namespace {

using Clock = std::chrono::steady_clock;

// Given to the connect and again to the greeting, so the two do not share one ten-second
// allowance.
constexpr Nanos ConnectPatience = 10 * NanosPerSecond;
// Stands only for plain `listen`; the forms with a host must name their port.
constexpr std::uint16_t DefaultPort = 40123;

// The port is held twice: as a number for listening, and as the text that TcpConnect takes. When
// listening, host and code stay empty, since Offer makes the code itself.
struct Peer {
  bool listen = false;
  bool watch = false;
  std::uint16_t port = DefaultPort;
  std::string host, portText, code;
};

// Fills `why` before it looks at anything, so every refusal carries the same message. The text is
// there after a success too, so only the return value tells the two apart.
bool ParsePeer(const std::string& text, Peer& peer, std::string& why) {
  auto number = [&](const std::string& digits, std::uint16_t& out) {
    // strtoul would take signs and leading blanks, so anything but digits is refused first. Five
    // digits at most keep the number small: 99999 still parses and is then refused by the range
    // check.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long n = std::strtoul(digits.c_str(), nullptr, 10);
    if (n == 0 || n > 65535) return false;
    out = static_cast<std::uint16_t>(n);
    return true;
  };
  why = "PCHOST_PEER must be listen, listen:PORT, HOST:PORT/CODE or watch:HOST:PORT/CODE, not '" + text + "'";
  if (text == "listen") {
    peer.listen = true;
    return true;
  }
  if (text.starts_with("listen:")) {
    peer.listen = true;
    // 0: any port the system has free (the address printed says which).
    if (text == "listen:0") {
      peer.port = 0;
      return true;
    }
    return number(text.substr(7), peer.port);
  }
  std::string player = text;
  if (text.starts_with("watch:")) {
    peer.watch = true;
    player = text.substr(6);
  }
  // Taken apart from the back. "watch:[::1]:4000/abc234" loses "watch:", gives the code "abc234"
  // after the last slash and the port "4000" after the last colon, and leaves "[::1]", which
  // becomes "::1" without its brackets.
  std::size_t slash = player.rfind('/');
  if (slash == std::string::npos || slash + 1 == player.size()) return false;
  peer.code = player.substr(slash + 1);
  std::string address = player.substr(0, slash);
  // The last colon, because an IPv6 address has colons of its own.
  std::size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  peer.portText = address.substr(colon + 1);
  peer.host = address.substr(0, colon);
  if (peer.host.size() >= 2 && peer.host.front() == '[' && peer.host.back() == ']') {
    peer.host = peer.host.substr(1, peer.host.size() - 2);
  }
  // Brackets with nothing between them leave an empty host, which is refused here.
  return !peer.host.empty() && number(peer.portText, peer.port);
}

// Six letters and digits that cannot be taken for one another.
std::string NewCode() {
  // 32 characters, without l, o, 0 and 1. As 32 divides the range of a 32-bit random number
  // evenly, the remainder below favours none of them.
  static constexpr std::string_view Alphabet = "abcdefghijkmnpqrstuvwxyz23456789";
  std::random_device random;
  std::string code;
  for (int i = 0; i < 6; ++i) code += Alphabet[random() % Alphabet.size()];
  return code;
}

// Where a match's record goes when PCHOST_RECORD does not say: both
// machines keep one, for a report when they went apart. A short name, so
// that the note at the match's end has room for it.
std::string MatchRecordPath(const std::string& program) {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the path would begin at the root.
  std::string base = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", std::localtime(&now));
  std::string path = base + "/" + program + "-" + stamp + ".rec";
  // The stamp counts whole seconds, so a second run in the same second can find its name taken;
  // the process id then sets it apart.
  if (::access(path.c_str(), F_OK) == 0) path = base + "/" + program + "-" + stamp + "-" + std::to_string(::getpid()) + ".rec";
  return path;
}

void Say(const std::string& program, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), line.c_str());
  std::fflush(stderr);
}

protocol::Hello HelloOf(const MachineConfig& config, const std::string& code) {
  protocol::Hello hello;
  hello.program = config.programName;
  hello.programsVersion = std::string(ProgramsVersion());
  hello.args = config.args;
  hello.code = code;
  // The speed PCHOST_SPEED asks for, for both machines (the offering
  // side's, when both ask).
  if (const char* text = std::getenv("PCHOST_SPEED"); text != nullptr && *text != '\0') {
    // A speed that does not parse leaves the greeting's field as it was, without a message from
    // here.
    if (std::optional<common::Speed> speed = common::ParseSpeed(text)) hello.speedMilli = MatchSpeedMilli(*speed);
  }
  return hello;
}

// The offering side: waits for the one player with the code, greeting
// every caller at once (tcp_door.h); the door stays open through the
// match, for whoever comes late. A folder beyond what a match shares
// refuses the match before anybody is waited for.
std::unique_ptr<MatchLink> Offer(const MachineConfig& config, const Peer& peer, const std::string& record,
                                 Clock::time_point& origin, std::string& why) {
  const std::string& program = config.programName;
  // Only the verdict is used here. The door is given the scanning function itself, not this
  // result.
  if (!ScanProgramFolder(why)) {
    why = "this folder cannot be shared: " + why;
    return nullptr;
  }
  const std::string code = NewCode();
  std::unique_ptr<TcpDoor> door = TcpDoor::Open(peer.port, HelloOf(config, code), code, ScanProgramFolder, why);
  if (!door) return nullptr;
  Say(program, "offering a match; on the other machine, start " + program + " with");
  for (const std::string& address : ReachableAddresses()) {
    // The port is asked of the door, not of `peer`: with listen:0 the setting holds 0 and only the
    // open door knows the real one.
    Say(program, "  PCHOST_PEER=" + address + ":" + std::to_string(door->Port()) + "/" + code);
  }
  Say(program, "waiting for the other player (Ctrl+C gives up)");
  for (;;) {
    std::optional<TcpDoor::Player> player;
    std::vector<std::string> said;
    // Waits in turns of one second, so that lines about callers are shown while the wait goes on.
    // They are printed before `open` is looked at, so a failure does not swallow them. No player
    // after a turn just means another turn.
    bool open = door->NextPlayer(NanosPerSecond, player, said, why);
    for (const std::string& line : said) Say(program, line);
    if (!open) return nullptr;
    if (!player) continue;
    // Taken as soon as the player is there, since the joining side sets its own origin back by
    // half a round trip to meet this one.
    origin = Clock::now();
    Say(program, "the other player joined from " + player->from);
    // Has to come before the next statement, which moves the player's transport away, and before
    // the door itself goes to the match.
    door->UnderWay(player->transport->Descriptor(), player->greeted.folder);
    auto match = std::make_unique<MatchLink>(std::move(player->transport), std::move(player->decoder), true,
                                             player->greeted.start, origin, record, player->greeted.roundTrip);
    match->SetDoor(std::move(door));
    match->SetRecordFile(record);
    return match;
  }
}

// The joining side: its run reads the offering side's folder, in a folder
// of the match's own (`folder`), which also takes what it saves.
std::unique_ptr<MatchLink> JoinPeer(const MachineConfig& config, const Peer& peer, const std::string& record,
                                    Clock::time_point& origin, std::unique_ptr<MatchFolder>& folder,
                                    std::string& why) {
  Say(config.programName, "joining the match at " + peer.host + " port " + peer.portText);
  std::unique_ptr<TcpTransport> t = TcpConnect(peer.host, peer.portText, ConnectPatience, why);
  if (!t) return nullptr;
  protocol::Decoder d;
  protocol::Hello hello = HelloOf(config, peer.code);
  // This machine's own folder, for where the two are the same already.
  std::string ignored;
  // A folder that cannot be scanned does not stop the joining; the greeting then simply carries no
  // digest of it.
  std::shared_ptr<const FolderSnapshot> own = ScanProgramFolder(ignored);
  if (own) hello.folderDigest = own->Digest();
  folder = std::make_unique<MatchFolder>();
  std::optional<Joined> joined =
      Join(*t, d, hello, ConnectPatience, why, JoinFolder{folder.get(), NewMatchFolderName(config.programName), own.get()});
  if (!joined) {
    // Takes away again what had come whole before the greeting failed.
    folder->Tidy();
    folder.reset();
    return nullptr;
  }
  // An empty path means that no folder was made, and the caller then leaves the program folder as
  // it is.
  if (folder->Path().empty()) folder.reset();
  // The offering side started its clock when it sent the Start: half a
  // round trip ago.
  origin = Clock::now() - std::chrono::nanoseconds(joined->roundTrip / 2);
  return std::make_unique<MatchLink>(std::move(t), std::move(d), false, joined->start, origin, record,
                                     joined->roundTrip);
}

// A watcher: its run plays the match's record (watch_session.h), in a
// folder of its own with the files the match started with.
std::unique_ptr<WatchSession> WatchPeer(const MachineConfig& config, const Peer& peer, std::string& why) {
  Say(config.programName, "watching the match at " + peer.host + " port " + peer.portText);
  std::unique_ptr<TcpTransport> t = TcpConnect(peer.host, peer.portText, ConnectPatience, why);
  if (!t) return nullptr;
  protocol::Decoder d;
  protocol::Hello hello = HelloOf(config, peer.code);
  hello.watch = true;
  // HelloOf may have put in a speed from PCHOST_SPEED; a watcher asks for none.
  hello.speedMilli = 0;
  std::string ignored;
  std::shared_ptr<const FolderSnapshot> own = ScanProgramFolder(ignored);
  if (own) hello.folderDigest = own->Digest();
  auto folder = std::make_unique<MatchFolder>();
  std::optional<Joined> joined =
      Join(*t, d, hello, ConnectPatience, why, JoinFolder{folder.get(), NewMatchFolderName(config.programName), own.get()});
  if (!joined) {
    folder->Tidy();
    return nullptr;
  }
  if (folder->Path().empty()) {
    folder.reset();
  } else {
    // Must follow the scan and the choice of the name above, as both start from the program folder
    // in force. JoinPeer leaves this step to its caller, which gets the folder back; here the
    // session takes it.
    dos::SetProgramFolder(folder->Path());
  }
  return std::make_unique<WatchSession>(config, std::move(t), std::move(d), std::move(folder));
}

}  // namespace

// Returns true with `opened` untouched when neither setting has a value, and true with a session
// when one was made, even if the match or the watching failed. False means a peer setting that
// does not parse or a record that could not be begun.
bool OpenFromEnvironment(const MachineConfig& config, std::unique_ptr<common::MachineSession>& opened,
                         std::string& error) {
  const char* recordSetting = std::getenv("PCHOST_RECORD");
  const char* peerSetting = std::getenv("PCHOST_PEER");
  std::string record = recordSetting != nullptr ? recordSetting : "";
  std::string peerText = peerSetting != nullptr ? peerSetting : "";
  if (record.empty() && peerText.empty()) return true;

  std::unique_ptr<MatchLink> match;
  std::unique_ptr<MatchFolder> folder;
  std::string note;
  Clock::time_point origin = Clock::now();
  if (!peerText.empty()) {
    Peer peer;
    if (!ParsePeer(peerText, peer, error)) return false;
    if (peer.watch) {
      std::string why;
      if (std::unique_ptr<WatchSession> watching = WatchPeer(config, peer, why)) {
        opened = std::move(watching);
        return true;
      }
      note = "nothing to watch: " + why;
      Say(config.programName, note + "; " + config.programName + " goes on alone");
      // Makes the run skip the match below and end up with an ordinary session that carries the
      // note.
      peerText.clear();
    }
  }
  if (!peerText.empty()) {
    Peer peer;
    // The same text parsed above, so the result needs no second check.
    ParsePeer(peerText, peer, error);
    if (record.empty()) record = MatchRecordPath(config.programName);
    std::string why;
    match = peer.listen ? Offer(config, peer, record, origin, why)
                        : JoinPeer(config, peer, record, origin, folder, why);
    if (!match) {
      note = "no match: " + why;
      Say(config.programName, note + "; " + config.programName + " goes on alone");
      // The name made up for a match's record goes when there is no match; a file the user named
      // is still written.
      if (recordSetting == nullptr || *recordSetting == '\0') record.clear();
      // Starts the clock afresh, so that the time spent waiting for a player does not count as
      // part of the run.
      origin = Clock::now();
    }
  }
  auto session = std::make_unique<Session>(config, record, std::move(match), origin);
  if (!note.empty()) session->SetNote(note);
  if (folder) {
    Say(config.programName, "the match runs in the folder " + folder->Path() +
                                ", with the other machine's files; what " + config.programName + " saves goes there");
    // The path is read before the folder is moved into the session on the next line.
    dos::SetProgramFolder(folder->Path());
    session->SetMatchFolder(std::move(folder));
  }
  // The constructor returns no error, so a record that failed to open is found among the report's
  // lines. The prefix is 11 characters long: "no record: disk full" becomes "PCHOST_RECORD: disk
  // full". Other lines are passed over here.
  std::vector<std::string> problems = session->Report();
  for (const std::string& p : problems) {
    if (p.starts_with("no record: ")) {
      error = "PCHOST_RECORD: " + p.substr(11);
      return false;
    }
  }
  opened = std::move(session);
  return true;
}

}  // namespace pc::session
