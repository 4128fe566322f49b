// What a gamepad types, for the programs that take gamepads: drox's two
// players, a pad each (the first pad player 1, the second player 2), mapped
// as the page maps them (host/web/site/page-touch.js, whose table a test
// holds this one to): the d-pad or the left stick moves, A is the bolt, B
// the pulse, X the burst, Y the colour, Start is Space. A control held
// repeats as a held key does.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "platform/host_keys.h"

namespace pc::common {

enum class PadControl : std::uint8_t { Up, Down, Left, Right, A, B, X, Y, Start };
constexpr std::size_t PadControls = 9;
using PadKeys = std::array<HostKey, PadControls>;

// The keys of the pad of `player` (0 or 1) for `program`; nullptr where the
// program takes no gamepad, or for a third one.
const PadKeys* PadKeysFor(std::string_view program, int player);

// A control held types again after PadRepeatDelay and then every
// PadRepeatEvery; the stick is a direction from half its travel on.
constexpr Nanos PadRepeatDelay = 400 * NanosPerMilli;
constexpr Nanos PadRepeatEvery = 60 * NanosPerMilli;
constexpr double PadStickThreshold = 0.5;

}  // namespace pc::common
