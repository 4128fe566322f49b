/*
 * Keeps one terminal line up to date by writing over it. Filmed ignores calls before next_, which
 * starts at Quiet after construction and moves to Step after each line shown. Show marks the line
 * as present, and Clear wipes it only then.
 */
#include "tools/dosrun/film_progress.h"

#include <algorithm>
#include <cstdarg>

namespace dosrun {

FilmProgress::FilmProgress(std::FILE* out, std::string path, pc::Nanos from, pc::Nanos to, Clock clock)
    : out_(out), path_(std::move(path)), from_(from), to_(to), clock_(std::move(clock)), started_(clock_()),
      next_(started_ + Quiet) {}

void FilmProgress::Filmed(pc::Nanos at) {
  const auto now = clock_();
  if (now < next_) return;
  next_ = now + Step;
  // Held within the film: for 10 to 30 s, a run at 5 s counts 0, at 22 s 12 (60 %), at 35 s 20.
  const pc::Nanos filmed = at > from_ ? std::min(at, to_) - from_ : 0;
  const double seconds = static_cast<double>(filmed) / 1e9;
  if (to_ != pc::NoDeadline) {
    const double whole = static_cast<double>(to_ - from_) / 1e9;
    Show("dosrun: filming %s: %.1f of %.1f s of the run (%.0f %%)", path_.c_str(), seconds, whole,
         whole > 0 ? 100 * seconds / whole : 100.0);
  } else {
    Show("dosrun: filming %s: %.1f s of the run", path_.c_str(), seconds);
  }
}

void FilmProgress::Finishing() {
  if (clock_() >= started_ + Quiet) Show("dosrun: filming %s: finishing", path_.c_str());
}

void FilmProgress::Clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  shown_ = false;
}

void FilmProgress::Show(const char* format, ...) {
  std::fputc('\r', out_);
  va_list args;
  va_start(args, format);
  std::vfprintf(out_, format, args);
  va_end(args);
  // Erases what a longer earlier line left behind.
  std::fputs("\x1b[K", out_);
  std::fflush(out_);
  shown_ = true;
}

}  // namespace dosrun
