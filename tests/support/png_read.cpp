/*
 * Reads PNG files through libpng in two ways. ReadIndexedPng owns the file and the buffers, and
 * ReadPalettePng fills them through the low-level interface, reporting failure by its result,
 * which the caller turns into an exception. ReadRgbPng uses the simplified png_image interface,
 * which needs no setjmp here and converts other colour types to RGB.
 */
#include "tests/support/png_read.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace test_support {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors by longjmp; nothing with a destructor lives in this
// frame, the results go to the caller's objects.
bool ReadPalettePng(std::FILE* file, IndexedImage* image, std::vector<png_bytep>* rows, const char** error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A libpng error in any later call returns here with setjmp non-zero. Both pointers are set
  // before it and not changed until they are destroyed, so they still hold their values after the
  // jump.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "not a readable PNG";
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = "not a palette PNG";
    return false;
  }
  png_set_packing(png);  // 1-, 2- and 4-bit indices as one byte each
  // Brings the row layout in line with the packing: a row then takes `width` bytes, as the buffer
  // below counts on.
  png_read_update_info(png, info);
  image->width = static_cast<int>(png_get_image_width(png, info));
  image->height = static_cast<int>(png_get_image_height(png, info));
  png_colorp palette = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &palette, &entries);
  image->palette.clear();
  // The palette belongs to `info`, so its entries are copied before that is destroyed.
  for (int i = 0; i < entries; ++i) image->palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  // The row pointers lead into this buffer, so it must not be resized once they are set.
  image->pixels.assign(static_cast<std::size_t>(image->width) * image->height, 0);
  rows->resize(static_cast<std::size_t>(image->height));
  for (int y = 0; y < image->height; ++y) {
    (*rows)[static_cast<std::size_t>(y)] = image->pixels.data() + static_cast<std::size_t>(y) * image->width;
  }
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

IndexedImage ReadIndexedPng(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error(path + ": cannot open");
  IndexedImage image;
  std::vector<png_bytep> rows;
  const char* error = nullptr;
  if (!ReadPalettePng(file.get(), &image, &rows, &error)) throw std::runtime_error(path + ": " + error);
  return image;
}

RgbImage ReadRgbPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    throw std::runtime_error(path + ": " + png.message);
  }
  png.format = PNG_FORMAT_RGB;
  RgbImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  // The size follows from the format, which must be set first: 10 x 4 pixels take 120 bytes.
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  // With no background given, transparent pixels are blended onto what the buffer holds, here the
  // zeros from resize, so they come out over black. A stride of 0 means rows without padding, as
  // RgbImage::At expects.
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    throw std::runtime_error(path + ": " + message);
  }
  return image;
}

}  // namespace test_support
