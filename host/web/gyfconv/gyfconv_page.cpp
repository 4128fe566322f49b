// gyfconv for the page (site/gyfconv-worker.js runs it in a worker of its
// own): one conversion at a time through gyfconv's converter, its output and
// what it says (its notes, or why it failed) kept here for the worker to
// read. Functions of C, called by name from the worker.
#include <emscripten.h>

#include <exception>
#include <span>
#include <string>
#include <vector>

#include "tools/gyfconv/convert.h"
#include "tools/gyfconv/text_picture.h"

namespace {

std::vector<Byte> output;
std::string text;  // the notes, a line each, or the failure
int width = 0, height = 0;

// Runs `work`; gyfconv's exit code for how it ended, with the failure in `text`.
template <typename Work>
int Run(Work&& work) {
  output.clear();
  text.clear();
  try {
    gyfconv::Notes notes;
    work(notes);
    for (const std::string& line : notes.lines) text += line + "\n";
    return gyfconv::ExitOk;
  } catch (const gyfconv::InputError& e) {
    text = e.what();
    return gyfconv::ExitBadInput;
  } catch (const gyfconv::UsageError& e) {
    text = e.what();
    return gyfconv::ExitUsage;
  } catch (const std::exception& e) {
    text = e.what();
    return gyfconv::ExitFile;
  }
}

gyfconv::Format InputFormat(const char* name) {
  const std::optional<gyfconv::Format> format = gyfconv::FormatOfPath(name);
  if (!format || !gyfconv::CanRead(*format)) {
    throw gyfconv::InputError("gyfconv reads " + gyfconv::KnownFormats() + ", not this kind of file");
  }
  return *format;
}

}  // namespace

extern "C" {

// The size in cells of the picture `size` bytes of the file `name` hold
// (its format by its extension): 0 and pc_gyfconv_width/height, or
// gyfconv's exit code and the failure in pc_gyfconv_text.
EMSCRIPTEN_KEEPALIVE int pc_gyfconv_measure(const char* name, const Byte* bytes, int size) {
  return Run([&](gyfconv::Notes& notes) {
    const gyfconv::SaucedPicture decoded =
        gyfconv::Decode(InputFormat(name), std::span(bytes, static_cast<std::size_t>(size)), std::nullopt, notes);
    width = decoded.picture.width;
    height = decoded.picture.height;
  });
}

// Converts the file into the format `to` (gyf, png, ansi, xbin, utf8, ...);
// into a .gyf, with `crop` a larger picture is cut to the 80x25 from row
// `row` and column `column` (from 1), as gyfconv's --crop, --row and
// --column. 0 and the output in pc_gyfconv_output, its notes in
// pc_gyfconv_text; or gyfconv's exit code and the failure there.
EMSCRIPTEN_KEEPALIVE int pc_gyfconv_convert(const char* name, const Byte* bytes, int size, const char* to,
                                            int crop, int row, int column) {
  return Run([&](gyfconv::Notes& notes) {
    const std::optional<gyfconv::Format> into = gyfconv::FormatFromName(to);
    if (!into || !gyfconv::CanWrite(*into)) throw gyfconv::UsageError(std::string("gyfconv writes no ") + to);
    gyfconv::ConvertOptions options;
    options.fit = {crop != 0, row, column};
    output = gyfconv::Convert(InputFormat(name), *into, std::span(bytes, static_cast<std::size_t>(size)), options,
                              notes);
  });
}

EMSCRIPTEN_KEEPALIVE const Byte* pc_gyfconv_output() { return output.data(); }
EMSCRIPTEN_KEEPALIVE int pc_gyfconv_output_size() { return static_cast<int>(output.size()); }
EMSCRIPTEN_KEEPALIVE const char* pc_gyfconv_text() { return text.c_str(); }
EMSCRIPTEN_KEEPALIVE int pc_gyfconv_width() { return width; }
EMSCRIPTEN_KEEPALIVE int pc_gyfconv_height() { return height; }

}  // extern "C"
