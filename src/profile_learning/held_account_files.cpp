// Reading and writing an account folder's JSON files beneath the folder held.
#include "profile_learning/held_account_files.h"

#include <chrono>
#include <string>

#include "core/atomic_file.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

bool account_entry_exists(const HeldFolder& folder, const fs::path& inner) { return folder.entry(inner).has_value(); }

Status write_account_json(const HeldFolder& folder, const fs::path& inner, const Json& value) {
  return folder.write_file(inner, json_pretty_text(value));
}

Status move_account_file_aside(const HeldFolder& folder, const fs::path& inner) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::path aside = inner;
  aside += ".corrupt-" + std::to_string(ms);
  return folder.rename(inner, aside);
}

}  // namespace zarvo
