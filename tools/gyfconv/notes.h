// What a conversion tells its user: notes on what a format could not carry or
// what was changed to fit, and the three kinds of failure, each with its own
// exit code.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace gyfconv {

// The input is no picture gyfconv can read, or it does not fit as asked.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The command line asks for something that cannot be.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A file cannot be read or written.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum ExitCode : int { ExitOk = 0, ExitBadInput = 1, ExitUsage = 2, ExitFile = 3 };

// Notes are said, not failures: the output was written.
struct Notes {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
};

// "1 cell", "3 cells": counts read as sentences.
inline std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace gyfconv
