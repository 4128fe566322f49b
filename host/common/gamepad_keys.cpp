#include "host/common/gamepad_keys.h"

namespace pc::common {
namespace {

constexpr HostKey Letter(char c) { return LetterKey(c - 'a'); }
constexpr HostKey Digit(char c) { return DigitKey(c - '0'); }

// In PadControl's order: up, down, left, right, A (bolt), B (pulse),
// X (burst), Y (colour), Start.
constexpr std::array<PadKeys, 2> DroxPlayers = {{
    {Letter('s'), Letter('x'), Letter('z'), Letter('c'), Letter('a'), Letter('w'), Letter('e'), Letter('q'),
     HostKey::Space},
    {Digit('5'), Digit('2'), Digit('1'), Digit('3'), Digit('8'), Digit('4'), Digit('9'), Digit('7'), HostKey::Space},
}};

}  // namespace

const PadKeys* PadKeysFor(std::string_view program, int player) {
  if (program != "drox" || player < 0 || player >= static_cast<int>(DroxPlayers.size())) return nullptr;
  return &DroxPlayers[static_cast<std::size_t>(player)];
}

}  // namespace pc::common
