/*
 * Fills in up to two environment variables while a VideoEnvironment lives and takes them out again
 * when it goes. The helpers return early for a variable the user has set, so set_ names only what
 * was absent, and unsetting restores the old state.
 */
#include "host/sdl/video_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pc::sdl {
namespace {

namespace fs = std::filesystem;

// With the error code, a path that cannot be examined counts as absent instead of throwing.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool SessionBusFound() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && Exists(fs::path(runtime) / "bus");
}

// Where the compose table's cache goes; empty where Xlib keeps one already
// (or keeps none: for root), or where the video is not X11's.
fs::path ComposeCache() {
  if (std::getenv("XCOMPOSECACHE") != nullptr || geteuid() == 0) return {};
  if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver != nullptr && std::strcmp(driver, "x11") != 0) {
    return {};
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/' || Exists(fs::path(home) / ".compose-cache")) return {};
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is passed over: with HOME=/home/u the folder is then
  // /home/u/.cache/dospc/compose.
  fs::path base = cache != nullptr && *cache == '/' ? fs::path(cache) : fs::path(home) / ".cache";
  fs::path dir = base / "dospc" / "compose";
  std::error_code error;
  // A folder already there is no error, so later starts pass through here too.
  fs::create_directories(dir, error);
  if (error) return {};
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, error);
  return dir;
}

}  // namespace

VideoEnvironment::VideoEnvironment() {
  // setenv without overwriting also returns 0 for a name already set, so the check before it keeps
  // the user's own value out of set_.
  if (!SessionBusFound() && setenv("DBUS_SESSION_BUS_ADDRESS", "none:", 0) == 0) {
    set_.push_back("DBUS_SESSION_BUS_ADDRESS");
  }
  if (fs::path cache = ComposeCache(); !cache.empty() && setenv("XCOMPOSECACHE", cache.c_str(), 0) == 0) {
    set_.push_back("XCOMPOSECACHE");
  }
}

VideoEnvironment::~VideoEnvironment() {
  for (const std::string& name : set_) unsetenv(name.c_str());
}

}  // namespace pc::sdl
