/*
 * Reads the film options into a FilmRequest and carries a run's clock and speaker to a film
 * recorder. ParseFilmOption judges each option by itself as it comes, and CheckFilmOptions judges
 * them together at the end. RunFilm then feeds the recorder until Finish; a null recorder_ means
 * the film has failed or is finished, and error_ holds the reason for Finish to return.
 */
#include "tools/dosrun/film_options.h"

#include <cstdlib>

#include "host/film/film_error.h"
#include "platform/machine.h"
#include "tools/dosrun/arguments.h"

namespace dosrun {

// WithValue makes ParseArguments take the next argument too. A new option needs a branch in
// ParseFilmOption as well, where the last else treats any other name as --to.
FilmOption FilmOptionOf(const std::string& option) {
  if (option == "--video" || option == "--video-scale" || option == "--video-quality" || option == "--from" ||
      option == "--to" || option == "--speed") {
    return FilmOption::WithValue;
  }
  return option == "--no-sound" ? FilmOption::Flag : FilmOption::None;
}

std::string ParseFilmOption(const std::string& option, const std::string& value, FilmRequest& film) {
  pc::film::FilmSettings& s = film.settings;
  if (option != "--video" && film.firstOption.empty()) film.firstOption = option;
  if (option == "--video") {
    film.path = value;
  } else if (option == "--video-scale") {
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    // No errno is needed: strtol turns a number too large into the largest long, which the range
    // refuses.
    if (value.empty() || *end != '\0' || n < 1 || n > 8) return "--video-scale takes a whole number 1..8, not '" + value + "'";
    s.scale = static_cast<int>(n);
  } else if (option == "--video-quality") {
    if (value == "low") {
      s.encoder.quality = pc::film::Quality::Low;
    } else if (value == "medium") {
      s.encoder.quality = pc::film::Quality::Medium;
    } else if (value == "high") {
      s.encoder.quality = pc::film::Quality::High;
    } else {
      return "--video-quality takes low, medium or high, not '" + value + "'";
    }
    // Kept apart from the setting, whose value cannot tell a quality that was asked for from the
    // default.
    film.qualityGiven = true;
  } else if (option == "--no-sound") {
    s.encoder.sound = false;
    film.soundOff = true;
  } else if (option == "--speed") {
    char* end = nullptr;
    double n = std::strtod(value.c_str(), &end);
    // NaN fails both comparisons and is refused; infinity is over the upper bound.
    if (value.empty() || *end != '\0' || !(n >= 1 && n <= 1e6)) return "--speed takes a number from 1 up, not '" + value + "'";
    s.speed = n;
  } else {
    pc::Nanos& moment = option == "--from" ? s.from : s.to;
    if (!ParseSeconds(value, moment)) return option + " takes seconds, not '" + value + "'";
  }
  return "";
}

std::string CheckFilmOptions(const FilmRequest& film) {
  if (film.path.empty()) {
    return film.firstOption.empty() ? "" : film.firstOption + " is for a film: give --video FILE too";
  }
  const std::optional<pc::film::FilmKind> kind = pc::film::KindOf(film.path);
  // A path whose kind KindOf cannot tell passes here without a complaint.
  if (kind && pc::film::IsAnimation(*kind)) {
    if (film.qualityGiven) return "--video-quality is for .mp4 and .webm films: an animated picture is lossless";
    if (film.soundOff) return "--no-sound is for .mp4 and .webm films: an animated picture has no sound";
  }
  return "";
}

RunFilm::RunFilm(const FilmRequest& request, std::FILE* progress)
    : settings_(request.settings),
      recorder_(std::make_unique<pc::film::FilmRecorder>(request.path, request.settings)) {
  // Made only once the recorder stands, so a film that cannot start shows no line.
  if (progress != nullptr) {
    progress_ = std::make_unique<FilmProgress>(progress, request.path, settings_.from, settings_.to);
  }
}

// A film that fails during the run (a full disk) is dropped at once, and the
// run goes on: the other outputs still come.
void RunFilm::ClockMoves(pc::Nanos from, pc::Nanos to) {
  if (!recorder_) return;
  try {
    recorder_->ClockMoves(from, to, pc::TheMachine().Display());
  } catch (const std::exception& e) {
    error_ = e.what();
    recorder_.reset();
    // Destroying the progress clears its line from the terminal.
    progress_.reset();
    return;
  }
  // With --to 10, a move from 9.9 to 10.2 s is still reported, the next one is not.
  if (progress_ && from < settings_.to) progress_->Filmed(to);
}

void RunFilm::SpeakerChanged(pc::Nanos at, unsigned divisor) {
  if (recorder_) recorder_->SpeakerChanged(at, divisor);
}

std::string RunFilm::Finish(pc::Nanos end) {
  if (!recorder_) return error_;
  // The encoders may have much still to do (their threads run behind).
  if (progress_) progress_->Finishing();
  try {
    recorder_->Finish(end, pc::TheMachine().Display());
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  // Both go whether or not the film succeeded, so the line is cleared before the caller prints the
  // error, and a second call just returns error_ again.
  recorder_.reset();
  progress_.reset();
  return error_;
}

}  // namespace dosrun
