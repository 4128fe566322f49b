/*
 * Checks the film options into a FilmRequest and lets a film recorder follow a run. While RunFilm
 * holds its recorder, the observer calls are passed on to it. An exception in ClockMoves drops the
 * recorder and keeps the message, which Finish later returns.
 */
#include "tools/dosrun/film_options.h"

#include <cstdlib>

#include "host/film/film_error.h"
#include "platform/machine.h"
#include "tools/dosrun/arguments.h"

namespace dosrun {

// Must agree with the branches of ParseFilmOption, whose last one takes any name it does not know
// as --to.
bool IsFilmOption(const std::string& option) {
  return option == "--video" || option == "--video-scale" || option == "--from" || option == "--to" ||
         option == "--speed";
}

std::string ParseFilmOption(const std::string& option, const std::string& value, FilmRequest& film) {
  pc::film::FilmSettings& s = film.settings;
  if (option == "--video") {
    film.path = value;
  } else if (option == "--video-scale") {
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    // strtol clamps a number too big for a long, so that also fails the upper limit.
    if (value.empty() || *end != '\0' || n < 1 || n > 8) return "--video-scale takes a whole number 1..8, not '" + value + "'";
    s.scale = static_cast<int>(n);
  } else if (option == "--speed") {
    char* end = nullptr;
    double n = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !(n >= 1 && n <= 1e6)) return "--speed takes a number from 1 up, not '" + value + "'";
    s.speed = n;
  } else {
    pc::Nanos& moment = option == "--from" ? s.from : s.to;
    if (!ParseSeconds(value, moment)) return option + " takes seconds, not '" + value + "'";
  }
  return "";
}

RunFilm::RunFilm(const FilmRequest& request)
    : path_(request.path), recorder_(std::make_unique<pc::film::FilmRecorder>(request.path, request.settings)) {}

// A film that fails during the run (a full disk) is dropped at once, and the
// run goes on: the other outputs still come.
void RunFilm::ClockMoves(pc::Nanos from, pc::Nanos to) {
  if (!recorder_) return;
  try {
    recorder_->ClockMoves(from, to, pc::TheMachine().Display());
  } catch (const std::exception& e) {
    error_ = e.what();
    recorder_.reset();
  }
}

void RunFilm::SpeakerChanged(pc::Nanos at, unsigned divisor) {
  if (recorder_) recorder_->SpeakerChanged(at, divisor);
}

std::string RunFilm::Finish(pc::Nanos end) {
  if (!recorder_) return error_;
  try {
    recorder_->Finish(end, pc::TheMachine().Display());
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  // Dropped after success and failure alike, so a second call only returns the same message.
  recorder_.reset();
  return error_;
}

}  // namespace dosrun
