#include "host/film/host_pictures.h"

#include <exception>
#include <utility>

#include "host/film/screenshot.h"
#include "platform/machine.h"

namespace pc::film {

namespace {
const std::string& Program() { return TheMachine().config().programName; }
}  // namespace

HostPictures::HostPictures(std::string folder, std::string place, bool errorsAtEnd)
    : folder_(std::move(folder)), place_(std::move(place)), film_(place_, errorsAtEnd) {}

// The program's picture drawn anew: none of what the host drew over it (a
// note, such as the one the last screenshot left).
// A name that another program takes between the look and the write (two
// windows in one folder) is left to it: the next free one is taken.
std::string HostPictures::Screenshot(const DisplayView& view, Nanos blink, int width, int height) {
  try {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string name = NextScreenshotName(folder_, Program());
      if (WriteScreenshot(folder_.empty() || folder_ == "." ? name : folder_ + "/" + name, view, blink, width,
                          height)) {
        return "Saved " + name + place_;
      }
    }
    return "Screenshot failed: no free name";
  } catch (const std::exception& e) {
    return std::string("Screenshot failed: ") + e.what();
  }
}

std::string HostPictures::ToggleFilm(Nanos now, const DisplayView& view) {
  return film_.Toggle(folder_, Program(), now, view);
}

}  // namespace pc::film
