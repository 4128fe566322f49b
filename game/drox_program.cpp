/*
 * Describes the duel to the suite, with DroxMain as its entry point.
 */
#include "game/drox.h"

#include "game/game.h"

const pc::ProgramInfo DroxProgram = {
    "drox",
    "two-player duel game in 640x480 graphics",
    &drox::DroxMain,
    pc::Preference::Window,
};
