// Creating a manuscript package.
#include "manuscripts/manuscript_package.h"

#include <string>

#include "helpers/file_utils.h"
#include "helpers/time_ids.h"
#include "json/json_write.h"

namespace zarvo {

namespace {

int64_t package_clock() { return std::max<int64_t>(now_millis(), 0); }

}  // namespace

Status create_manuscript_package(const HeldFolder& folder, std::string_view content, std::string_view kind,
                                 std::string_view title) {
  const bool post = kind == "post" || kind == "richpost";
  Json manifest = {
      {"id", "manuscript-package-" + std::to_string(package_clock())},
      {"type", "manuscript-package"},
      {"packageKind", post ? "post" : "article"},
      {"draftType", post ? "richpost" : "longform"},
      {"title", std::string(title)},
      {"status", "writing"},
      {"version", 1},
      {"createdAt", package_clock()},
      {"updatedAt", package_clock()},
      {"entry", "content.md"},
  };
  ZARVO_TRY_STATUS(write_package_json_file(folder, "manifest.json", manifest));
  ZARVO_TRY_STATUS(write_package_file(folder, "content.md", content));
  const Json cover = {{"assetId", nullptr}};
  const Json list = {{"items", Json::array()}};
  if (post) {
    ZARVO_TRY_STATUS(write_package_json_file(folder, "images.json", list));
    ZARVO_TRY_STATUS(write_package_json_file(folder, "cover.json", cover));
  } else {
    ZARVO_TRY_STATUS(write_package_json_file(folder, "cover.json", cover));
    ZARVO_TRY_STATUS(write_package_json_file(folder, "images.json", list));
  }
  return write_package_json_file(folder, "assets.json", list);
}

}  // namespace zarvo
