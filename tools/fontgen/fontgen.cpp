// fontgen: builds the VGA fonts' C++ tables from Linux console fonts (PSF 1
// or 2, gzipped) at build time, so that no font file is needed at run time.
//
//   fontgen OUT.cpp --font NAME HEIGHT SOURCE [SOURCE...] [--font ...]
//
// Each font gets its 256 glyphs, in CP437 order, from the first source that
// has the glyph:
//   PATH                    a font with a Unicode table; a code's glyph is the
//                           one the table gives for the code's code point
//   PATH@order[-except=XX,YY]  a font laid out in CP437 order (no table
//                           needed); the listed hex codes are taken from later
//                           sources instead
// Code 00h is always blank, as a VGA draws it. A code that no source has
// fails the run, naming the codes.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

struct Psf {
  unsigned height = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;  // one byte a row (8 wide)
  std::map<char32_t, std::size_t> unicode;        // code point -> first glyph
};

std::vector<std::uint8_t> Gunzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot open " + path);
  std::unique_ptr<gzFile_s, int (*)(gzFile)> guard(f, gzclose);
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> buffer;
  for (;;) {
    int n = gzread(f, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) throw std::runtime_error("cannot read " + path);
    if (n == 0) break;
    data.insert(data.end(), buffer.begin(), buffer.begin() + n);
  }
  return data;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

Psf LoadPsf(const std::string& path) {
  std::vector<std::uint8_t> d = Gunzip(path);
  Psf psf;
  const auto need = [&](std::size_t end) {
    if (end > d.size()) throw std::runtime_error(path + ": truncated");
  };
  need(4);
  if (d[0] == 0x36 && d[1] == 0x04) {  // PSF 1
    unsigned mode = d[2];
    psf.height = d[3];
    std::size_t count = (mode & 0x01) ? 512 : 256;
    std::size_t at = 4;
    need(at + count * psf.height);
    for (std::size_t g = 0; g < count; ++g, at += psf.height) {
      psf.glyphs.emplace_back(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + psf.height));
    }
    if (mode & 0x06) {  // a Unicode table, perhaps with sequences
      for (std::size_t g = 0; g < count; ++g) {
        bool inSequence = false;
        for (;;) {
          need(at + 2);
          unsigned u = d[at] | (d[at + 1] << 8);
          at += 2;
          if (u == 0xFFFF) break;
          if (u == 0xFFFE) {
            inSequence = true;
            continue;
          }
          if (!inSequence) psf.unicode.emplace(u, g);
        }
      }
    }
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {  // PSF 2
    std::uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16);
    std::uint32_t bytesPerGlyph = Le32(d, 20), height = Le32(d, 24), width = Le32(d, 28);
    if (width != 8 || bytesPerGlyph != height) throw std::runtime_error(path + ": not an 8-dot font");
    psf.height = height;
    std::size_t at = headerSize;
    need(at + static_cast<std::size_t>(count) * bytesPerGlyph);
    for (std::size_t g = 0; g < count; ++g, at += bytesPerGlyph) {
      psf.glyphs.emplace_back(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + height));
    }
    if (flags & 1) {
      std::string_view table(reinterpret_cast<const char*>(d.data()) + at, d.size() - at);
      std::size_t pos = 0;
      for (std::size_t g = 0; g < count && pos < table.size(); ++g) {
        bool inSequence = false;
        while (pos < table.size()) {
          auto c = static_cast<unsigned char>(table[pos]);
          if (c == 0xFF) {
            ++pos;
            break;
          }
          if (c == 0xFE) {
            inSequence = true;
            ++pos;
            continue;
          }
          auto cp = pc::DecodeUtf8(table, pos);
          if (cp && !inSequence) psf.unicode.emplace(*cp, g);
        }
      }
    }
  } else {
    throw std::runtime_error(path + ": not a PSF font");
  }
  if (psf.glyphs.size() < 256) throw std::runtime_error(path + ": fewer than 256 glyphs");
  return psf;
}

struct Source {
  std::string path;
  bool inOrder = false;
  std::set<int> except;
  Psf font;
};

Source ParseSource(const std::string& arg) {
  Source s;
  std::size_t at = arg.find('@');
  s.path = arg.substr(0, at);
  if (at != std::string::npos) {
    std::string how = arg.substr(at + 1);
    const std::string order = "order", except = "order-except=";
    if (how.rfind(except, 0) == 0) {
      std::string list = how.substr(except.size());
      std::size_t p = 0;
      while (p < list.size()) {
        std::size_t comma = list.find(',', p);
        if (comma == std::string::npos) comma = list.size();
        s.except.insert(std::stoi(list.substr(p, comma - p), nullptr, 16));
        p = comma + 1;
      }
    } else if (how != order) {
      throw std::runtime_error("unknown source form: " + arg);
    }
    s.inOrder = true;
  }
  s.font = LoadPsf(s.path);
  if (!s.inOrder && s.font.unicode.empty()) throw std::runtime_error(s.path + ": no Unicode table");
  return s;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Font {
  std::string name;
  unsigned height = 0;
  std::vector<Source> sources;
};

std::optional<std::vector<std::uint8_t>> Find(const Source& s, int code) {
  if (s.inOrder) {
    if (s.except.count(code) != 0) return std::nullopt;
    return s.font.glyphs[static_cast<std::size_t>(code)];
  }
  auto it = s.font.unicode.find(pc::Cp437ToUnicodeName(static_cast<Byte>(code)));
  if (it == s.font.unicode.end()) return std::nullopt;
  return s.font.glyphs[it->second];
}

std::string Generate(const Font& f) {
  std::string out;
  char buf[64];
  std::string list;
  for (const Source& s : f.sources) list += " " + BaseName(s.path);
  out += "// " + f.name + ": CP437 8x" + std::to_string(f.height) + " from" + list + "\n";
  std::string type = "std::array<std::array<std::uint8_t, " + std::to_string(f.height) + ">, 256>";
  out += "extern const " + type + " " + f.name + ";\n";
  out += "const " + type + " " + f.name + " = {{\n";
  std::string missing;
  for (int code = 0; code < 256; ++code) {
    std::vector<std::uint8_t> rows(f.height, 0);
    if (code != 0) {
      bool found = false;
      for (const Source& s : f.sources) {
        if (s.font.height != f.height) throw std::runtime_error(s.path + ": wrong height");
        if (auto g = Find(s, code)) {
          rows = *g;
          found = true;
          break;
        }
      }
      if (!found) {
        std::snprintf(buf, sizeof buf, " %02Xh", code);
        missing += buf;
      }
    }
    out += "    {{";
    for (unsigned r = 0; r < f.height; ++r) {
      std::snprintf(buf, sizeof buf, "%s0x%02X", r ? ", " : "", rows[r]);
      out += buf;
    }
    std::snprintf(buf, sizeof buf, "}},  // %02Xh\n", code);
    out += buf;
  }
  if (!missing.empty()) throw std::runtime_error(f.name + ": no glyph for" + missing);
  out += "}};\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::runtime_error("usage: fontgen OUT.cpp --font NAME HEIGHT SOURCE... [--font ...]");
    std::string outPath = argv[1];
    std::vector<Font> fonts;
    for (int i = 2; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "--font") {
        if (i + 2 >= argc) throw std::runtime_error("--font needs NAME and HEIGHT");
        Font f;
        f.name = argv[++i];
        f.height = static_cast<unsigned>(std::stoul(argv[++i]));
        fonts.push_back(std::move(f));
      } else {
        if (fonts.empty()) throw std::runtime_error("a source before --font: " + a);
        fonts.back().sources.push_back(ParseSource(a));
      }
    }
    std::string text = "// Generated at build time by tools/fontgen; do not edit.\n"
                       "#include <array>\n#include <cstdint>\n\nnamespace pc::vga_font_data {\n\n";
    for (const Font& f : fonts) {
      if (f.sources.empty()) throw std::runtime_error(f.name + ": no sources");
      text += Generate(f) + "\n";
    }
    text += "}  // namespace pc::vga_font_data\n";
    std::string tmp = outPath + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot create " + tmp);
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), outPath.c_str()) != 0) throw std::runtime_error("cannot write " + outPath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fontgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
