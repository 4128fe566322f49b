// DOS file names onto host paths.
//
// Every drive is the host's current directory tree: a drive prefix ("A:") is
// dropped, a name starting with "\" or "/" starts at the tree's root (the
// current directory), and ".." at the root stays there, as DOS's root has no
// parent. So no name reaches a host path outside the tree; nor does a
// symbolic link: one that stays inside the tree is followed, one that leads
// out of it (or is absolute) is refused with 5, access denied (DirTree in
// platform/tree_open.h does the opening).
//
// "\" and "/" both separate components. An existing component is found as it
// is written or, failing that, regardless of case, as DOS would find it; a name
// that does not exist keeps the case typed. CP437 bytes 128..255 become their
// UTF-8 form. No 8.3 truncation is done: host names may be long.
//
// A name that DOS refuses fails like a missing one: control characters
// (bytes below 32) and " * + , : ; < = > ? [ ] | (a colon other than the
// drive's) in a directory component give 3 (path not found), in the last
// component 2 (file not found).
#pragma once
#include <string>
#include <string_view>

#include "platform/tree_open.h"

namespace pc::dos {

// DOS error codes the mapping gives.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;

struct HostName {
  int error = 0;      // 0 or one of the codes above
  std::string path;   // relative to the tree's top, as found there; "." the top itself
  bool exists = false; // the last component names an existing entry
};

// True for a byte DOS refuses in a file or directory name.
bool RefusedNameByte(unsigned char c);

// The UTF-8 form of a CP437 string (bytes below 128 stay as they are).
std::string Cp437ToUtf8(std::string_view cp437);

// Resolves `dosName` inside `tree`. An empty name, or one with no components
// ("\", "C:", "."), stands for the top itself. Only directories are looked
// up: a missing directory component, or one that is not a directory, is
// PathNotFound; one whose links lead out of the tree is AccessDenied; no
// descriptor left to look with is TooManyOpenFiles.
HostName ResolveDosName(std::string_view dosName, const DirTree& tree = DirTree());

}  // namespace pc::dos
