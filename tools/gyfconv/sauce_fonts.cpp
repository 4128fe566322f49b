/*
 * Resolves a font name from a SAUCE record to glyphs. The name is split into a face, which sets
 * the glyph height, and a code page: page 437 is answered without a file, other pages from a
 * gzipped PSF font. The readers signal failure by an empty or null result, which the lookup turns
 * into a message. Results, failures included, are kept by name for the life of the process.
 */
#include "tools/gyfconv/sauce_fonts.h"

#include <libdeflate.h>

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/vga_font.h"

namespace gyfconv {
namespace {

// The whole of a small gzip file, unpacked; nothing when it cannot be read.
std::vector<Byte> Gunzip(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<Byte> packed{std::istreambuf_iterator<char>(in), {}};
  // A gzip header and trailer alone take 18 bytes. A file that did not open leaves `packed` empty
  // and stops here too, before the trailer is indexed.
  if (packed.size() < 18) return {};
  // The size it unpacks to stands in its last four bytes; a console font's is a few KB.
  const std::size_t size = packed[packed.size() - 4] | (packed[packed.size() - 3] << 8) |
                           (packed[packed.size() - 2] << 16) | (static_cast<std::size_t>(packed[packed.size() - 1]) << 24);
  // The size is the file's own claim, so it is capped at 1 MiB before memory is set aside.
  if (size > (std::size_t{1} << 20)) return {};
  std::vector<Byte> bytes(size);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (d == nullptr) return {};
  std::size_t got = 0;
  const libdeflate_result result = libdeflate_gzip_decompress(d, packed.data(), packed.size(), bytes.data(), size, &got);
  libdeflate_free_decompressor(d);
  if (result != LIBDEFLATE_SUCCESS) return {};
  bytes.resize(got);
  return bytes;
}

// A PSF1 console font of 256 glyphs, 8 dots wide.
std::shared_ptr<const Font> ReadConsoleFont(const std::string& path, int height) {
  const std::vector<Byte> bytes = Gunzip(path);
  const std::size_t glyphs = 256 * static_cast<std::size_t>(height);
  // The mode byte, bytes[2], is not checked, and whatever follows the first 256 glyphs is ignored.
  // At height 16 at least 4 + 4096 bytes are needed.
  if (bytes.size() < 4 + glyphs || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != height) return nullptr;
  auto font = std::make_shared<Font>();
  font->height = height;
  font->rows.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(glyphs));
  return font;
}

std::shared_ptr<const Font> Vga8x8() {
  auto font = std::make_shared<Font>();
  font->height = 8;
  for (int ch = 0; ch < 256; ++ch) {
    const pc::Glyph8x8& glyph = pc::VgaGlyph8x8(static_cast<Byte>(ch));
    font->rows.insert(font->rows.end(), glyph.begin(), glyph.end());
  }
  return font;
}

SauceFontLookup Find(const std::string& name) {
  // "IBM VGA", "IBM VGA50", "IBM EGA", "IBM EGA43", ..., each with an optional code page.
  const std::size_t space = name.find(' ', 4);
  // The search starts at index 4, past the space in "IBM ": "IBM VGA50 866" gives face "IBM VGA50"
  // and page "866".
  const std::string face = name.substr(0, space);
  const std::string page = space == std::string::npos ? "437" : name.substr(space + 1);
  struct Face {
    const char* name;
    int height;
  };
  static const Face Faces[] = {{"IBM VGA", 16}, {"IBM VGA50", 8}, {"IBM EGA", 14}, {"IBM EGA43", 8}, {"IBM VGA25G", 19}};
  std::optional<int> height;
  for (const Face& f : Faces) {
    if (face == f.name) height = f.height;
  }
  // The page becomes part of a file path below, so only digits pass.
  if (!height || page.empty() || page.find_first_not_of("0123456789") != std::string::npos) {
    return {nullptr, "gyfconv has no font of that name"};
  }
  if (page == "437") {
    // No font and no message together mean the default 8x16 glyphs.
    if (*height == 16) return {};
    if (*height == 8) return {Vga8x8(), ""};
    return {nullptr, "gyfconv has the VGA's 8x16 and 8x8 glyphs, not 8x" + std::to_string(*height)};
  }
  const std::string path = std::string(ConsoleFontDir) + "/cp" + page + "-8x" + std::to_string(*height) + ".psf.gz";
  if (std::shared_ptr<const Font> font = ReadConsoleFont(path, *height)) return {font, ""};
  return {nullptr, "no console font " + path + " is at hand (Debian's console-data has code pages 850, 857, 865 and 866)"};
}

}  // namespace

SauceFontLookup FindSauceFont(const std::string& name) {
  // The name nearly every record gives, without the lock a batch's threads share.
  if (name == "IBM VGA" || name == "IBM VGA 437") return {};
  static std::mutex mutex;
  static std::map<std::string, SauceFontLookup> found;
  // Held through Find as well, so threads asking for the same new name read its file once.
  std::lock_guard lock(mutex);
  const auto it = found.find(name);
  if (it != found.end()) return it->second;
  SauceFontLookup lookup = Find(name);
  if (lookup.font) {
    // The font found is const, so the name is set on a copy before it is shared.
    auto named = std::make_shared<Font>(*lookup.font);
    named->name = name;
    lookup.font = std::move(named);
  }
  return found.emplace(name, std::move(lookup)).first->second;
}

}  // namespace gyfconv
