#include "host/common/machine_session.h"

namespace pc::common {
namespace {
std::unique_ptr<MachineSession>& Slot() {
  static std::unique_ptr<MachineSession> session;
  return session;
}
}  // namespace

MachineSession* ActiveSession() { return Slot().get(); }
void SetActiveSession(std::unique_ptr<MachineSession> session) { Slot() = std::move(session); }
std::unique_ptr<MachineSession> TakeActiveSession() { return std::move(Slot()); }

}  // namespace pc::common
