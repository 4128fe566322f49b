// Any DOS name, resolved and opened in a directory tree with links that
// stay inside it and links that lead out, opens nothing outside the tree;
// and the kernel's walk and ours agree on every name.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_names.h"
#include "platform/tree_open.h"

namespace fs = std::filesystem;

namespace {

// tree/ with mixed case, a CP437 name, nested directories and links of
// every kind; outside/ beside it.
struct Tree {
  fs::path root;
  std::string top;  // the tree's real path
  Tree() {
    char pattern[] = "/tmp/fuzz_dos_names_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    fs::path t = root / "tree";
    fs::create_directories(t / "Sub" / "Deep");
    fs::create_directories(t / "caf\xC3\xA9");
    fs::create_directories(root / "outside");
    for (const char* f : {"PIC.GYF", "pic.gyf", "Sub/Note.TXT", "Sub/Deep/x"}) std::ofstream(t / f) << "x";
    std::ofstream(root / "outside" / "secret") << "s";
    const char* links[][2] = {
        {"in", "Sub/Note.TXT"},         {"lsub", "Sub"},          {"Sub/up", "../PIC.GYF"},
        {"Sub/Deep/back", "../.."},     {"dot", "."},             {"loop", "loop"},
        {"out", "../outside/secret"},   {"lout", "../outside"},   {"Sub/esc", "../../outside"},
        {"dotdot", ".."},               {"dang", "../outside/none"}, {"abs", "/etc/passwd"},
    };
    for (const auto& l : links) fs::create_symlink(l[1], t / l[0]);
    fs::create_symlink(fs::canonical(t) / "PIC.GYF", t / "absin");
    top = fs::canonical(t).string();
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

const Tree& TheTree() {
  static Tree tree;
  return tree;
}

[[noreturn]] void Fail(const std::string& name, const std::string& what) {
  std::fprintf(stderr, "name of %zu bytes: %s\n", name.size(), what.c_str());
  std::abort();
}

// Where an open descriptor really is; it must lie inside the tree.
std::string Where(int fd, const std::string& name) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) Fail(name, "no path for an open descriptor");
  std::string path(target, static_cast<std::size_t>(n));
  const std::string& top = TheTree().top;
  if (path != top && path.compare(0, top.size() + 1, top + "/") != 0) Fail(name, "opened outside: " + path);
  return path;
}

// What one resolver makes of a name, as text to compare.
std::string Outcome(const std::string& name, pc::dos::Resolver resolver) {
  pc::dos::UseResolver(resolver);
  pc::dos::DirTree tree((TheTree().root / "tree").string());
  pc::dos::HostName n = pc::dos::ResolveDosName(name, tree);
  std::string out = "error " + std::to_string(n.error);
  if (n.error != 0) return out;
  out += " path " + n.path + (n.exists ? " exists" : " new");
  int fd = tree.Open(n.path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    out += " opens " + Where(fd, name);
    close(fd);
  } else {
    out += " open errno " + std::to_string(errno);
  }
  pc::dos::DirTree::Place place;
  if (tree.Locate(n.path, place)) {
    out += " lies in " + Where(place.dir.get(), name) + " as " + place.name;
  } else {
    out += " locate errno " + std::to_string(errno);
  }
  return out;
}

// The name: the bytes as they are when the first is even; when it is odd,
// each byte after it picks a piece (separators, "..", the tree's names and
// links), so that names through the links come up at once.
std::string NameOf(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || data[0] % 2 == 0) return std::string(reinterpret_cast<const char*>(data), size);
  static const char* const pieces[] = {
      "\\", "/", "..", ".", "C:", "in", "lsub", "Sub", "up", "Deep", "back", "dot", "loop", "out",
      "lout", "esc", "dotdot", "dang", "abs", "absin", "PIC.GYF", "pic.gyf", "x", "secret", "note.txt",
      "CAF\x90", "none", "\\..\\",
  };
  std::string name;
  for (std::size_t i = 1; i < size; ++i) name += pieces[data[i] % (sizeof pieces / sizeof *pieces)];
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name = NameOf(data, size);
  std::string kernel = Outcome(name, pc::dos::Resolver::Kernel);
  std::string walk = Outcome(name, pc::dos::Resolver::Walk);
  if (kernel != walk) Fail(name, "the walks disagree: kernel " + kernel + "; ours " + walk);
  return 0;
}
