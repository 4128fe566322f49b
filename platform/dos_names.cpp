#include "platform/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  return dir.empty() ? name : dir + "/" + name;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The entry of the directory `dir` that `name` denotes: the exact one if it
// exists, else the first (in byte order) that equals it regardless of case.
std::optional<std::string> FindEntry(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return std::nullopt;
  std::unique_ptr<DIR, DirCloser> d(fdopendir(listing));
  if (!d) {
    close(listing);
    return std::nullopt;
  }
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

// The error a directory of the name that cannot be opened gives.
int DirectoryError(int err) {
  switch (err) {
    case EXDEV: return AccessDenied;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    default: return PathNotFound;
  }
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

HostName ResolveDosName(std::string_view dosName, const DirTree& tree) {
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

  // Host names of the directories descended into, below the top. A leading
  // separator changes nothing: the root is the top anyway.
  std::vector<std::string> found;
  auto here = [&] {
    std::string path;
    for (const std::string& c : found) path = Join(path, c);
    return path;
  };

  HostName result;
  result.exists = true;  // the top itself, until a last component says otherwise
  UniqueFd dir;          // the directory `found` names, once opened
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view c = components[i];
    bool last = i + 1 == components.size();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!found.empty()) found.pop_back();
      dir = UniqueFd();
      continue;
    }
    for (char ch : c) {
      if (RefusedNameByte(static_cast<unsigned char>(ch))) {
        result.error = last ? FileNotFound : PathNotFound;
        return result;
      }
    }
    if (!dir.valid()) dir = UniqueFd(tree.Open(here(), O_PATH | O_DIRECTORY));
    if (!dir.valid()) {
      result.error = DirectoryError(errno);
      return result;
    }
    std::string name = Cp437ToUtf8(c);
    std::optional<std::string> entry = FindEntry(dir.get(), name);
    if (last) {
      found.push_back(entry ? *entry : name);
      result.exists = entry.has_value();
      break;
    }
    if (!entry) {
      result.error = PathNotFound;
      return result;
    }
    // Opening it checks that it is a directory, and inside the tree.
    found.push_back(*entry);
    dir = UniqueFd(tree.Open(here(), O_PATH | O_DIRECTORY));
    if (!dir.valid()) {
      result.error = DirectoryError(errno);
      return result;
    }
  }
  result.path = found.empty() ? "." : here();
  return result;
}

}  // namespace pc::dos
