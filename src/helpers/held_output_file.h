// A file a child program (ffmpeg) writes for `name` in a folder held
// beneath the workspace: a new, empty file beside the name, made
// exclusively beneath the folder and never through a link, which the child
// writes through its descriptor; `place` renames it over `name` beneath the
// same folder (a link found there is replaced, never written through).
// Removed when not placed. Its temporary name is the one a temporary write
// leaves ("<name>.tmp-<pid>-<n>"), which the start's sweep knows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"

namespace zarvo {

class HeldOutputFile {
 public:
  static Result<HeldOutputFile> create(const HeldFolder& folder, const std::string& name);
  HeldOutputFile(HeldOutputFile&& other) noexcept;
  HeldOutputFile& operator=(HeldOutputFile&&) = delete;
  ~HeldOutputFile();

  // The file's descriptor, handed to a confined child.
  int descriptor() const { return file_.fd; }
  // The kernel's own name of the file while it stays open
  // ("/proc/<this program's id>/fd/<n>"), which no name on the way can be
  // swapped into: to read back what the child wrote.
  std::filesystem::path name() const;
  // The bytes written so far.
  uint64_t size() const;
  // Renamed over the name.
  Status place();

 private:
  HeldOutputFile() = default;
  HeldFolder folder_;
  std::string name_;
  std::string temp_;
  OwnedFd file_;
};

}  // namespace zarvo
