// A private folder of this program's own in the system's temporary folder
// (made 0700 by mkdtemp, so no other user can name or replace anything in
// it), removed with what it holds when the holder ends: a download's part
// or a page fetched lands there, never under a name others can guess.
#pragma once

#include <filesystem>
#include <string_view>

namespace zarvo {

class PrivateScratch {
 public:
  // `label` names the folder for a person looking at /tmp ("zarvo-<label>-…").
  explicit PrivateScratch(std::string_view label);
  ~PrivateScratch();
  PrivateScratch(const PrivateScratch&) = delete;
  PrivateScratch& operator=(const PrivateScratch&) = delete;
  // Empty when the folder could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zarvo
