// Integer types of the 16-bit machine the programs are written for.
// Program code uses these where the width of a value is part of its behaviour
// (8-bit coordinates that carry, 16-bit tick counts that wrap).
#pragma once
#include <cstdint>

using Byte = std::uint8_t;
using Word = std::uint16_t;
using ShortInt = std::int8_t;
using Integer = std::int16_t;
using LongInt = std::int32_t;
