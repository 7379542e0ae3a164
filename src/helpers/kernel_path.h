// A path word as the kernel follows it, not as its text reads: from the
// working folder, each link on the way replaced by what it leads to, each
// ".." taken from where the walk stands (so "s/.." is the folder above the
// one the link "s" leads to, not the folder holding "s"). Reads links, opens
// no file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo {

struct KernelPath {
  // Where the walk ends: every link followed, the last one too; a part
  // that does not exist and what follows it kept as written (folded by
  // their text).
  std::filesystem::path real;
  // The same walk with the last part kept as named (not followed where it
  // is a link): the file a program is started by, whose name it sees.
  std::filesystem::path reached;
  // The word holds a ".." part.
  bool dot_dot = false;
  // Each link met on the way, by where it lies (its folder followed).
  std::vector<std::filesystem::path> links;
  // The first name met on the way that means the process reading it
  // ("/proc/self", "/proc/<pid>", "/dev/fd", "/dev/stdin", …), empty where
  // none is: walked here it is the app's own folder and descriptors, while a
  // run reading the word reaches its own.
  std::string process_view;
};

// `word` (relative words from `cwd`) walked as above; `cwd` is walked too.
KernelPath kernel_path(const std::string& word, const std::string& cwd);

}  // namespace zarvo
