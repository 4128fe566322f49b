// Converting files: one, or many at once on every core.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/gyfconv/convert.h"

namespace gyfconv {

struct Job {
  std::string input, output;  // "-" for the standard streams
  std::optional<Format> from;  // none: the input's extension named no format it reads
  Format to = Format::Gyf;
  bool force = false;  // replace a read-only output
};

struct Outcome {
  int code = ExitOk;
  std::string error;  // what failed, when code is not ExitOk
  Notes notes;
};

// Reads, converts and writes one file; never throws.
Outcome ConvertFile(const Job& job, const ConvertOptions& options);

// Runs the jobs on `threads` threads (at least one). `done` is called on the
// calling thread for each outcome in the jobs' order, as soon as it and all
// before it are there.
void ConvertFiles(const std::vector<Job>& jobs, const ConvertOptions& options, unsigned threads,
                  const std::function<void(std::size_t, const Outcome&)>& done);

}  // namespace gyfconv
