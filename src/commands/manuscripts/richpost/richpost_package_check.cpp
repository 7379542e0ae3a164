#include "commands/manuscripts/richpost/richpost_package_check.h"

#include "app_state/manuscript_place.h"
#include "app_state/workspace.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<RichpostPackageCheck> check_richpost_package(AppState& state, std::string_view path_text,
                                                    std::string_view wrong_kind_text) {
  auto missing = [](ErrorKind kind) { return kind == ErrorKind::NotFound || kind == ErrorKind::InvalidInput; };
  RichpostPackageCheck check;
  auto place = open_manuscript_place(state, path_text);
  if (!place.ok()) {
    if (!missing(place.error_kind())) return std::move(place).take_error();
    check.refusal = manuscript_refusal("Not a manuscript package");
    return check;
  }
  check.folder = place->path;
  auto opened = open_place_package(*place);
  if (!opened.ok()) {
    if (!missing(opened.error_kind())) return std::move(opened).take_error();
    check.refusal = manuscript_refusal("Not a manuscript package");
    return check;
  }
  check.package = std::move(opened).value();
  if (!wrong_kind_text.empty() && read_package_kind(check.package.opened) != "post")
    check.refusal = manuscript_refusal(wrong_kind_text);
  return check;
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
