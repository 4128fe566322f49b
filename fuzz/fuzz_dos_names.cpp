// Any DOS name, resolved in a directory, stays inside that directory: by the
// path's own components and on disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_names.h"

namespace fs = std::filesystem;

namespace {

// A small tree with mixed case, a CP437 name and nested directories.
struct Tree {
  fs::path root;
  Tree() {
    char pattern[] = "/tmp/fuzz_dos_names_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    fs::create_directories(root / "Sub" / "Deep");
    fs::create_directories(root / "caf\xC3\xA9");
    for (const char* f : {"PIC.GYF", "pic.gyf", "Sub/Note.TXT", "Sub/Deep/x"}) std::ofstream(root / f) << "x";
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

[[noreturn]] void Escaped(const std::string& name, const std::string& path) {
  std::fprintf(stderr, "name of %zu bytes resolved outside: %s\n", name.size(), path.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Tree& tree = TheTree();
  std::string name(reinterpret_cast<const char*>(data), size);
  std::string base = tree.root.string();
  pc::dos::HostName n = pc::dos::ResolveDosName(name, base);
  if (n.error != 0) {
    if (n.error != pc::dos::FileNotFound && n.error != pc::dos::PathNotFound) std::abort();
    return 0;
  }
  if (n.path.compare(0, base.size(), base) != 0) Escaped(name, n.path);
  fs::path below = fs::path(n.path.substr(base.size())).relative_path().lexically_normal();
  if (!below.empty() && *below.begin() == "..") Escaped(name, n.path);
  std::error_code error;
  fs::path real = fs::weakly_canonical(n.path, error);
  if (!error) {
    std::string r = real.string();
    if (r.compare(0, base.size(), base) != 0) Escaped(name, r);
  }
  return 0;
}
