#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/cp437.h"

namespace pc::dos {
namespace {

// A byte that is not part of a valid UTF-8 sequence folds to a code point of
// its own beyond Unicode, so names that are not UTF-8 still compare byte for
// byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  std::size_t at = i;
  if (std::optional<char32_t> c = DecodeUtf8(s, i)) return *c;
  i = at + 1;
  return 0x110000u + static_cast<unsigned char>(s[at]);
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
    else AppendUtf8(out, Cp437ToUnicodeName(b));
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
