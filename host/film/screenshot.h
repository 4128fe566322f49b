// Screenshots (a host's Ctrl+F5): PNG files of the program's picture as the
// window shows it, without what a host adds of its own (its notes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/host.h"

namespace pc::film {

// Writes the screen `view` shows at blink time `blinkTime`, drawn afresh as
// the window draws it into a picture of `width` x `height`, as a new PNG
// file: false, with nothing written, when a file has the name already.
// Throws std::runtime_error naming the file, and leaves nothing under it.
bool WriteScreenshot(const std::string& path, const DisplayView& view, Nanos blinkTime, int width, int height);

// Writes `width` x `height` pixels of 0xXXRRGGBB (`pitch` pixels a row) as a
// new RGB PNG file, as WriteScreenshot does.
bool WritePngRgb(const std::string& path, const std::uint32_t* pixels, std::size_t pitch, int width,
                 int height);

// The first name "<program>-NNN.png" (NNN from 001; another `extension`
// for films) that does not exist yet in `directory`.
std::string NextScreenshotName(const std::string& directory, std::string_view program,
                               std::string_view extension = ".png");

}  // namespace pc::film
