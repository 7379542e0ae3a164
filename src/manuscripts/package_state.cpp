// Reading a manuscript package's state.
#include "manuscripts/package_state.h"

#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/manuscript_paths.h"

namespace zarvo {

Json default_package_bindings() {
  return Json{{"inspirations", Json::array()},
              {"media", Json::array()},
              {"publishedPosts", Json::array()},
              {"sources", Json::array()},
              {"targets", Json::array()}};
}

Result<Json> read_manuscript_package_state(const std::filesystem::path& package_dir) {
  if (!has_package_manifest(package_dir)) return Error{"Manuscript package not found: " + package_dir.string()};
  auto manifest = read_json_file(package_dir / "manifest.json");
  Json bindings = read_relative_json_or_default(package_dir, "bindings.json", default_package_bindings());
  if (!bindings.is_object()) bindings = default_package_bindings();
  return Json{{"bindings", std::move(bindings)},
              {"manifest", manifest ? *manifest : Json(nullptr)},
              {"path", package_dir.string()}};
}

}  // namespace zarvo
