// Placeholder: the key table lands here.
#include "platform/machine.h"
namespace pc {
std::optional<BiosKey> BiosKeyFor(HostKey, Mods) { return std::nullopt; }
BiosKey BiosKeyForChar(Byte cp437) { return BiosKey{cp437, 0}; }
std::string_view HostKeyName(HostKey) { return {}; }
HostKey HostKeyFromName(std::string_view) { return HostKey::None; }
}  // namespace pc
