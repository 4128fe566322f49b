// The environment SDL's video opens in, for as long as it takes: two
// settings the libraries under SDL read from the environment, each given
// only where the user has not given one.
//
// - No D-Bus session bus started: with none to be found, libdbus would start
//   one for SDL (its autolaunch runs dbus-launch: a fork and exec at every
//   start, and where dbus-x11 is installed a bus daemon left running on the
//   display) for nothing the window uses: SDL asks the bus to keep the
//   screen saver off, which the host does not want, and for input methods,
//   which live on a session bus where there is one. SDL does not try again.
// - A cache of Xlib's compose table: Xlib's input method (which SDL opens
//   for the keys that compose characters) reads the locale's table of
//   compose sequences at every start (en_US.UTF-8's: 6,000 lines, half of
//   SDL's video start), unless it finds a cache of it, which it keeps only
//   where asked (XCOMPOSECACHE, or a ~/.compose-cache folder). The window
//   keeps one in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache,
//   then dospc/compose): the first start writes it, the next ones map it.
//   (Xlib keeps none for root.)
#pragma once
#include <string>
#include <vector>

namespace pc::sdl {

class VideoEnvironment {
 public:
  VideoEnvironment();
  // The environment as it was.
  ~VideoEnvironment();
  VideoEnvironment(const VideoEnvironment&) = delete;
  VideoEnvironment& operator=(const VideoEnvironment&) = delete;

 private:
  std::vector<std::string> set_;  // the names given here
};

}  // namespace pc::sdl
