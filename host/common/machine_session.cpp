/*
 * Keeps the one active session of the process and tells hosts when its note has changed.
 */
#include "host/common/machine_session.h"

namespace pc::common {
namespace {
std::unique_ptr<MachineSession>& Slot() {
  static std::unique_ptr<MachineSession> session;
  return session;
}
}  // namespace

bool NewSessionNote(unsigned& seen, std::string& text) {
  MachineSession* session = ActiveSession();
  if (session == nullptr) return false;
  unsigned version = 0;
  std::string note = session->Note(version);
  if (version == seen) return false;
  // The version counts as seen even when the note is now empty: `text` is cleared, yet the result
  // is false.
  seen = version;
  text = std::move(note);
  return !text.empty();
}

MachineSession* ActiveSession() { return Slot().get(); }
void SetActiveSession(std::unique_ptr<MachineSession> session) { Slot() = std::move(session); }
std::unique_ptr<MachineSession> TakeActiveSession() { return std::move(Slot()); }

}  // namespace pc::common
