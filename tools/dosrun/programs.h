// The programs dosrun can run, by name.
#pragma once
#include <span>
#include <string_view>

#include "platform/program.h"

namespace dosrun {

std::span<const pc::ProgramInfo* const> Programs();
const pc::ProgramInfo* FindProgram(std::string_view name);

}  // namespace dosrun
