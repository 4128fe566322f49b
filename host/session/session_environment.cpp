#include "host/session/session_environment.h"

#include <cstdlib>

namespace pc::session {

bool OpenFromEnvironment(const MachineConfig& config, std::unique_ptr<Session>& session, std::string& error) {
  const char* record = std::getenv("PCHOST_RECORD");
  std::string path = record != nullptr ? record : "";
  if (path.empty()) return true;
  session = std::make_unique<Session>(config, path);
  std::vector<std::string> problems = session->Report();
  if (!problems.empty()) {
    error = "PCHOST_RECORD: " + problems.front();
    session.reset();
    return false;
  }
  return true;
}

}  // namespace pc::session
