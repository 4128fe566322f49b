// Where a host's screenshot and film keys (host/common's host shell) put
// their pictures: PNG screenshots and films, "<program>-NNN.png" and
// "<program>-NNN.mp4" (the running program's name), in a folder (the
// current one, for the window and the terminal hosts).
#pragma once
#include <string>

#include "host/common/host_shell.h"
#include "host/film/host_film.h"

namespace pc::film {

class HostPictures final : public common::RunPictures {
 public:
  // `place` follows a file's name in what is said of it (" on HOST" where
  // the person is elsewhere: a terminal over SSH); `errorsAtEnd` as
  // HostFilm's.
  explicit HostPictures(std::string folder = ".", std::string place = {}, bool errorsAtEnd = false);

  std::string Screenshot(const DisplayView& view, Nanos blink, int width, int height) override;
  bool Filming() const override { return film_.Recording(); }
  std::string ToggleFilm(Nanos now, const DisplayView& view) override;
  void Follow(Nanos now, const DisplayView& view) override { film_.Follow(now, view); }
  void SpeakerChanged(Nanos now, unsigned divisor) override { film_.SpeakerChanged(now, divisor); }
  std::string TakeFailure() override { return film_.TakeFailure(); }

 private:
  std::string folder_, place_;
  HostFilm film_;
};

}  // namespace pc::film
