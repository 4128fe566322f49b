#include "tests/support/scratch_dir.h"

#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(bool enter, const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  path_ = pattern;
  if (enter) {
    old_ = fs::current_path();
    fs::current_path(path_);
    entered_ = true;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (entered_) fs::current_path(old_, ec);
  if (keep_) return;
  // Read-only files must be writable again before they can go; a link is
  // left alone, or what it leads to, maybe outside, would change.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ec)) {
    if (!entry.is_symlink(ec)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void MakeReadOnly(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

}  // namespace test_support
