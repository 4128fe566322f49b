// The page's session around a run: the record of every run (kept in the
// page's file system, for the page to offer as a download), and, when the
// page has a friend's data channel open ("Play with a friend",
// site/netplay.js), the match over it: the same lockstep as the native
// hosts', over a Transport of the channel's bytes. Both pages start their
// program afresh when they connect, so both machines begin from the same
// state. A page that opened a watch link watches the inviting page's match
// (host/session/watch_session.h); the inviting page lets watchers in.
#pragma once
#include <memory>
#include <string>

#include "host/session/session.h"
#include "platform/run.h"

namespace pc::web {

class PageSession {
 public:
  // Opens the session (and greets the friend, when there is one) before the
  // host opens; the host's clock then is the session's.
  explicit PageSession(const MachineConfig& config);
  ~PageSession();
  // The run ended at machine time `now`: the record is complete, and the
  // page hears what the session has to say.
  void Finish(Nanos now, StopRun::Why why);

 private:
  common::MachineSession* session_ = nullptr;  // owned by common::ActiveSession
  session::Session* match_ = nullptr;           // the same, when it is a player's (not a watcher's)
  bool finished_ = false;
  bool leaving_ = false;  // the run ended here: the match ends for that
};

}  // namespace pc::web
