/*
 * Runs one recording for a host and turns what happens to it into text. Toggle opens a recorder or
 * passes to Stop; in between, Follow hands over the stretch of clock from last_ to now with the
 * view that was on screen. recorder_ is null while nothing is filmed, and the methods branch on
 * that. A std::exception thrown while starting, following or finishing is caught and becomes a
 * message, returned or left in failure_.
 */
#include "host/film/host_film.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "host/film/screenshot.h"

namespace pc::film {

HostFilm::~HostFilm() {
  for (const std::string& line : untold_) std::fprintf(stderr, "%s\n", line.c_str());
  if (!recorder_) return;
  // With no view left to draw, Stop gets null and finishes one nanosecond after last_. Toggle
  // cleared failure_ when this film began, so text in it afterwards means that Stop failed.
  std::string said = Stop(last_, nullptr);
  if (!failure_.empty()) std::fprintf(stderr, "%s\n", said.c_str());
}

std::string HostFilm::Toggle(const std::string& directory, const std::string& program, Nanos now,
                             const DisplayView& view) {
  if (recorder_) return Stop(now, &view);
  const auto pathOf = [directory](const std::string& name) {
    return directory.empty() || directory == "." ? name : directory + "/" + name;
  };
  name_ = NextScreenshotName(directory, program, ".mp4");
  // Another program filming in the folder may take the number meanwhile:
  // then the film takes the next free one, and says so when it is saved.
  auto nextName = [this, directory, program, pathOf] {
    name_ = NextScreenshotName(directory, program, ".mp4");
    return pathOf(name_);
  };
  FilmSettings settings;
  settings.from = now;
  try {
    recorder_ = std::make_unique<FilmRecorder>(FilmKind::Mp4, OpenEncoder(pathOf(name_), settings.encoder, nextName),
                                               settings);
    recorder_->SpeakerChanged(now, divisor_);
  } catch (const std::exception& e) {
    // The note may be too narrow for all of it: it is on standard error too.
    const std::string said = std::string("Film failed: ") + e.what();
    const std::string line = program.empty() ? said : program + ": " + said;
    // A line waiting for the destructor is queued once: five presses that fail alike print one
    // line.
    if (!errorsAtEnd_) {
      std::fprintf(stderr, "%s\n", line.c_str());
    } else if (std::find(untold_.begin(), untold_.end(), line) == untold_.end()) {
      untold_.push_back(line);
    }
    return said;
  }
  last_ = now;
  failure_.clear();
  return "Filming " + name_ + place_ + " (Ctrl+F6 ends it)";
}

void HostFilm::Follow(Nanos now, const DisplayView& view) {
  // Time that stands still or runs back is skipped, so ClockMoves gets a stretch longer than zero.
  if (!recorder_ || now <= last_) return;
  try {
    recorder_->ClockMoves(last_, now, view);
    last_ = now;
  } catch (const std::exception& e) {
    failure_ = std::string("Film failed: ") + e.what();
    recorder_.reset();
  }
}

void HostFilm::SpeakerChanged(Nanos now, unsigned divisor) {
  divisor_ = divisor;
  if (recorder_) recorder_->SpeakerChanged(now, divisor);
}

std::string HostFilm::TakeFailure() { return std::exchange(failure_, {}); }

std::string HostFilm::Stop(Nanos now, const DisplayView* view) {
  // Moved out first, so that recorder_ is null however this ends and the next Toggle starts a new
  // film.
  std::unique_ptr<FilmRecorder> recorder = std::move(recorder_);
  try {
    if (view != nullptr) {
      // The end lies at least a nanosecond after last_: with last_ and now both 500 it is 501, so
      // the final stretch is not empty.
      recorder->ClockMoves(last_, std::max(now, last_ + 1), *view);
      recorder->Finish(std::max(now, last_ + 1), *view);
    } else {
      recorder->Finish(std::max(now, last_ + 1));
    }
  } catch (const std::exception& e) {
    failure_ = std::string("Film failed: ") + e.what();
    return failure_;
  }
  return "Saved " + name_ + place_;
}

}  // namespace pc::film
