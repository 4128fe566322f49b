// The line dosrun keeps on a terminal while it makes a film that takes more
// than a moment: "dosrun: filming film.mp4: 12.3 of 30.0 s of the run (41 %)",
// rewritten in place as the run goes, "finishing" while the encoders catch
// up at the end, and cleared before whatever dosrun says next.
#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/host.h"

namespace dosrun {

class FilmProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A film made in less than this says nothing while it is made; after it,
  // the line is rewritten at most this often.
  static constexpr std::chrono::milliseconds Quiet{1000}, Step{200};

  // The film `path` of machine time `from` to `to` (NoDeadline: to the
  // run's end), said on `out`; `clock` is the real time, from now on.
  FilmProgress(std::FILE* out, std::string path, pc::Nanos from, pc::Nanos to,
               Clock clock = std::chrono::steady_clock::now);
  ~FilmProgress() { Clear(); }
  FilmProgress(const FilmProgress&) = delete;
  FilmProgress& operator=(const FilmProgress&) = delete;

  // The run is filmed up to machine time `at`.
  void Filmed(pc::Nanos at);
  // The run has ended, and the film's last frames are being encoded.
  void Finishing();
  // The line makes way for what comes after it.
  void Clear();

 private:
  void Show(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::FILE* out_;
  std::string path_;
  pc::Nanos from_, to_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_, next_;
  bool shown_ = false;
};

}  // namespace dosrun
