/*
 * Draws a view into memory, writes pixels as a PNG through libpng, and finds free numbered file
 * names. NextScreenshotName only looks; a name is claimed when WritePngRgb creates the file
 * exclusively, so false from there means that the name was taken and the caller can look again.
 * Once the file exists, a failure in writing removes it and is thrown.
 */
#include "host/film/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/scaling/screen_picture.h"

namespace pc::film {

bool WriteScreenshot(const std::string& path, const DisplayView& view, Nanos blinkTime, int width, int height) {
  scaling::ScreenPicture screen(PixelFormat::Xrgb8888, true);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<scaling::Rect> areas;
  screen.Draw(view, blinkTime, pixels.data(), static_cast<std::size_t>(width), width, height, true, areas);
  return WritePngRgb(path, pixels.data(), static_cast<std::size_t>(width), width, height);
}

bool WritePngRgb(const std::string& path, const std::uint32_t* pixels, std::size_t pitch, int width,
                 int height) {
  // Made here ("x": never over a file), so that a failure removes only
  // what this wrote.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wbx"), &std::fclose);
  // errno has to be read straight after fopen: EEXIST is the one failure that is answered with
  // false rather than thrown.
  if (!file && errno == EEXIST) return false;
  if (!file) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  const auto fail = [&](const std::string& what) {
    // Closing and removing can change errno, so the reason is kept first. The file is closed
    // before its removal, since some systems refuse to remove an open one.
    const int error = errno;
    file.reset();
    std::remove(path.c_str());
    return std::runtime_error(what + path + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
  };
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    // Zero leaves the system's reason out of the message, where an old errno would mislead.
    errno = 0;
    throw fail("out of memory writing ");
  }
  // Allocated before setjmp: a longjmp runs no destructors, so an object with one must not be
  // created between setjmp and the libpng calls that may jump.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  errno = 0;
  // No error handler was given, so libpng reports an error in the calls below by jumping back here
  // with a nonzero result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw fail("cannot write ");
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* in = pixels + static_cast<std::size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = in[x];
      // The casts keep the low eight bits: 0x00FF8040 gives the bytes FF, 80, 40, and the unused
      // top byte drops out.
      row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(p >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Flushed while the file is still held, so that a full disk shows here and fail can close and
  // remove it.
  if (std::fflush(file.get()) != 0) throw fail("cannot write ");
  // Released first, so that the deleter does not close the file a second time; fclose can still
  // report a late write error.
  const int closed = std::fclose(file.release());
  if (closed != 0) {
    const int error = errno;
    std::remove(path.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
  return true;
}

std::string NextScreenshotName(const std::string& directory, std::string_view program, std::string_view extension) {
  std::string base = program.empty() ? std::string("screen") : std::string(program);
  std::filesystem::path dir = directory.empty() ? std::filesystem::path(".") : std::filesystem::path(directory);
  // Three digits are the least, not the most: after -999 comes -1000.
  for (int n = 1;; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d", n);
    std::string name = base + number + std::string(extension);
    std::error_code ec;
    // With an error code, exists gives false when it cannot look. The name is then returned, and
    // creating the file brings out the real error.
    if (!std::filesystem::exists(dir / name, ec)) return name;
  }
}

}  // namespace pc::film
