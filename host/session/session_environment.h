// The session the environment asks for, for a native real-clock host:
// PCHOST_RECORD=FILE writes the run's record to FILE; PCHOST_PEER=listen,
// listen:PORT or HOST:PORT/CODE plays a match with a second machine over
// TCP (met and greeted here, before the program starts), and
// watch:HOST:PORT/CODE watches the match offered there.
#pragma once
#include <memory>
#include <string>

#include "host/session/session.h"
#include "platform/run.h"

namespace pc::session {

// False with `error` when a setting is wrong or the match could not begin;
// `session` stays empty when none is asked for.
bool OpenFromEnvironment(const MachineConfig& config, std::unique_ptr<common::MachineSession>& session,
                         std::string& error);

}  // namespace pc::session
