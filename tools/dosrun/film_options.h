// dosrun's film options (--video, --video-scale, --from, --to, --speed) and
// the film of a run: the headless host's clock and speaker followed by a
// film recorder.
#pragma once
#include <memory>
#include <string>

#include "host/film/film_recorder.h"
#include "host/headless/headless_host.h"

namespace dosrun {

struct FilmRequest {
  std::string path;  // empty: no film
  pc::film::FilmSettings settings;
};

bool IsFilmOption(const std::string& option);
// Takes the option's value into `film`; what is wrong with it, or "".
std::string ParseFilmOption(const std::string& option, const std::string& value, FilmRequest& film);

class RunFilm : public pc::headless::RunObserver {
 public:
  // Starts the film. Throws pc::film::FilmError.
  explicit RunFilm(const FilmRequest& request);

  void ClockMoves(pc::Nanos from, pc::Nanos to) override;
  void SpeakerChanged(pc::Nanos at, unsigned divisor) override;
  // Writes the film of a run that ended at `end`; what went wrong, or "".
  // A film that failed during the run says so here and leaves no file.
  std::string Finish(pc::Nanos end);

 private:
  std::string path_;
  std::unique_ptr<pc::film::FilmRecorder> recorder_;
  std::string error_;
};

}  // namespace dosrun
