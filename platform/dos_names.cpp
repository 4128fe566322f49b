#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

namespace pc::dos {
namespace {

// Unicode code points of CP437 bytes 128..255. Kept here until the platform
// has one shared table.
constexpr char32_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; a byte that does not start a valid
// sequence comes back as a code point of its own beyond Unicode, so names that
// are not UTF-8 still compare byte for byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
  char32_t raw = 0x110000u + b;
  ++i;
  if (b < 0x80) return b;
  if (extra == 0 || i + extra > s.size()) return raw;
  char32_t c = b & (0x3Fu >> extra);
  for (std::size_t k = 0; k < extra; ++k) {
    auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return raw;
    c = (c << 6) | (cont & 0x3Fu);
  }
  i += extra;
  return c;
}

// Case folding as DOS compares names: ASCII letters and the accented Latin
// letters CP437 has (their Latin-1 forms).
std::u32string Folded(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = NextCodePoint(utf8, i);
    if (c >= U'A' && c <= U'Z') c += 0x20;
    else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c += 0x20;
    out += c;
  }
  return out;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The entry of `dir` that `name` denotes: the exact one if it exists, else the
// first (in byte order) that equals it regardless of case.
std::optional<std::string> FindEntry(const std::string& dir, const std::string& name) {
  if (EntryExists(Join(dir, name))) return name;
  std::unique_ptr<DIR, DirCloser> d(opendir(dir.empty() ? "." : dir.c_str()));
  if (!d) return std::nullopt;
  std::u32string want = Folded(name);
  std::optional<std::string> best;
  while (dirent* e = readdir(d.get())) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (Folded(entry) != want) continue;
    if (!best || entry < *best) best = std::string(entry);
  }
  return best;
}

}  // namespace

bool RefusedNameByte(unsigned char c) {
  if (c < 32) return true;
  switch (c) {
    case '"': case '*': case '+': case ',': case ':': case ';': case '<':
    case '=': case '>': case '?': case '[': case ']': case '|':
      return true;
    default:
      return false;
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) out += ch;
    else AppendUtf8(out, Cp437High[b - 0x80]);
  }
  return out;
}

HostName ResolveDosName(std::string_view dosName, const std::string& base) {
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    rest.remove_prefix(2);
  }

  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
      components.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }

  // Host names of the directories descended into, below `base`. A leading
  // separator changes nothing: the root is `base` anyway.
  std::vector<std::string> found;
  auto here = [&] {
    std::string path = base;
    for (const std::string& c : found) path = Join(path, c);
    return path;
  };

  HostName result;
  result.exists = true;  // `base` itself, until a last component says otherwise
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view c = components[i];
    bool last = i + 1 == components.size();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!found.empty()) found.pop_back();
      continue;
    }
    for (char ch : c) {
      if (RefusedNameByte(static_cast<unsigned char>(ch))) {
        result.error = last ? FileNotFound : PathNotFound;
        return result;
      }
    }
    std::string dir = here();
    std::string name = Cp437ToUtf8(c);
    std::optional<std::string> entry = FindEntry(dir, name);
    if (last) {
      found.push_back(entry ? *entry : name);
      result.exists = entry.has_value();
    } else {
      if (!entry || !IsDirectory(Join(dir, *entry))) {
        result.error = PathNotFound;
        return result;
      }
      found.push_back(*entry);
    }
  }
  result.path = here();
  return result;
}

}  // namespace pc::dos
