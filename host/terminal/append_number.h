// Decimal numbers written into escape sequences.
#pragma once
#include <array>
#include <charconv>
#include <string>

namespace pc::terminal {

inline void AppendInt(std::string& out, long long v) {
  std::array<char, 24> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), res.ptr);
}

}  // namespace pc::terminal
