// A host's film (its film key, Ctrl+F6): what the host shows and sounds,
// from one press of the key to the next (or to the program's end), written
// as "<program>-NNN.mp4" beside the screenshots, the screen drawn as the
// window draws it. It follows the real clock, as the hosts do: a stretch run
// at a higher speed is as short in the film as it was on the screen, and as
// silent.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/film/film_recorder.h"
#include "platform/display.h"

namespace pc::film {

class HostFilm {
 public:
  // `place` follows the file's name in what the film says (" on HOST" where
  // the person is elsewhere). A film that cannot start is said whole on
  // standard error too (a note may be too narrow for all of it): at once,
  // or with `errorsAtEnd` (a host whose standard error is the screen it
  // draws, a terminal) only when the host goes.
  explicit HostFilm(std::string place = {}, bool errorsAtEnd = false)
      : place_(std::move(place)), errorsAtEnd_(errorsAtEnd) {}
  // A film still recording is written when the host goes; a failure is
  // said on standard error.
  ~HostFilm();
  HostFilm(const HostFilm&) = delete;
  HostFilm& operator=(const HostFilm&) = delete;

  bool Recording() const { return recorder_ != nullptr; }
  // Starts a film in `directory` at real time `now`, or ends the one
  // recording; what the host should say about it.
  std::string Toggle(const std::string& directory, const std::string& program, Nanos now, const DisplayView& view);
  // The host at real time `now` shows `view` (and has since the last call).
  void Follow(Nanos now, const DisplayView& view);
  // The speaker's wave as the host sounds it: `divisor` 0 while silent.
  // Told also while no film records, so that a film starts with the tone
  // already sounding.
  void SpeakerChanged(Nanos now, unsigned divisor);
  // A failure while recording (the film is then dropped), once; else "".
  std::string TakeFailure();

 private:
  std::string Stop(Nanos now, const DisplayView* view);

  std::string place_;
  std::unique_ptr<FilmRecorder> recorder_;
  std::string name_;
  Nanos last_ = 0;
  unsigned divisor_ = 0;  // the speaker as the host sounds it now
  std::string failure_;
  bool errorsAtEnd_;
  std::vector<std::string> untold_;  // for standard error, when the host goes
};

}  // namespace pc::film
