// dosrun's film options (--video, --video-scale, --video-quality, --no-sound,
// --from, --to, --speed) and the film of a run: the headless host's clock
// and speaker followed by a film recorder.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "host/film/film_recorder.h"
#include "host/headless/headless_host.h"
#include "tools/dosrun/film_progress.h"

namespace dosrun {

struct FilmRequest {
  std::string path;  // empty: no film
  pc::film::FilmSettings settings;
  std::string firstOption;  // the first film option given, for saying it needs --video
  bool qualityGiven = false, soundOff = false;
};

enum class FilmOption : std::uint8_t { None, WithValue, Flag };
FilmOption FilmOptionOf(const std::string& option);
// Takes the option (and its value) into `film`; what is wrong with it, or "".
std::string ParseFilmOption(const std::string& option, const std::string& value, FilmRequest& film);
// What is wrong with the film options together, once all are read, or "".
std::string CheckFilmOptions(const FilmRequest& film);

class RunFilm : public pc::headless::RunObserver {
 public:
  // Starts the film, its progress said on `progress` (a terminal; nullptr:
  // nowhere). Throws pc::film::FilmError.
  RunFilm(const FilmRequest& request, std::FILE* progress);

  void ClockMoves(pc::Nanos from, pc::Nanos to) override;
  void SpeakerChanged(pc::Nanos at, unsigned divisor) override;
  // Writes the film of a run that ended at `end`; what went wrong, or "".
  // A film that failed during the run says so here and leaves no file.
  std::string Finish(pc::Nanos end);

 private:
  pc::film::FilmSettings settings_;
  std::unique_ptr<pc::film::FilmRecorder> recorder_;
  std::string error_;
  std::unique_ptr<FilmProgress> progress_;
};

}  // namespace dosrun
