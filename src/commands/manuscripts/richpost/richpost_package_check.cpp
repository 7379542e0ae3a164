#include "commands/manuscripts/richpost/richpost_package_check.h"

#include "app_state/workspace.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<RichpostPackageCheck> check_richpost_package(AppState& state, std::string_view path_text,
                                                    std::string_view wrong_kind_text) {
  ZARVO_TRY_ASSIGN(fs::path folder, resolve_manuscript_path(state, path_text));
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return RichpostPackageCheck{folder, manuscript_refusal("Not a manuscript package")};
  if (!wrong_kind_text.empty() && read_package_kind(folder) != "post")
    return RichpostPackageCheck{folder, manuscript_refusal(wrong_kind_text)};
  return RichpostPackageCheck{folder, std::nullopt};
}

std::optional<std::string> richpost_package_utf8_name(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  std::string name = normal.filename().string();
  if (name.empty()) name = normal.parent_path().filename().string();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

std::string richpost_package_name(const fs::path& folder) {
  return richpost_package_utf8_name(folder).value_or("Untitled");
}

}  // namespace zarvo
