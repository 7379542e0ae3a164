// Rich-post page and master entries.
#include "manuscripts/richpost_entries.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/package_json.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMasterEnding = ".master.html";


}  // namespace

std::optional<int64_t> richpost_page_modified_ms(const timespec& modified) { return modified_time_ms(modified); }

std::optional<Json> richpost_page_entry(const fs::path& package_dir, const HeldFolder& package, size_t n,
                                        const Json& page, const RichpostSeenPageFile* seen) {
  auto id = text_member(page, "id");
  if (!id || is_blank(*id)) return std::nullopt;
  std::string trimmed = trim_text(*id);
  bool exists = false;
  Json updated = nullptr;
  fs::path looked_at;
  const bool was_seen = seen != nullptr && seen->id == trimmed;
  const fs::path& file = was_seen ? seen->file : looked_at;
  if (was_seen) {
    exists = true;
    if (auto ms = richpost_page_modified_ms(seen->modified)) updated = *ms;
  } else {
    looked_at = package_page_html_path(package_dir, trimmed);
    // One look beneath the package folder for whether the page file is there
    // and when it changed: a link in its place is no page.
    std::optional<struct stat> info = package.entry(package_page_html_path({}, trimmed));
    exists = info && S_ISREG(info->st_mode);
    if (exists)
      if (auto ms = richpost_page_modified_ms(info->st_mtim)) updated = *ms;
  }
  std::string text = package_path_text(file);
  // Put member by member: an initializer list would copy each value again.
  Json entry = Json::object();
  auto put = [&](const char* key, Json value) { entry.emplace(key, std::move(value)); };
  auto copied = [&](const char* key, Json fallback) {
    const Json* found = find_member(page, key);
    put(key, found ? *found : std::move(fallback));
  };
  copied("blockIds", Json::array());
  put("exists", exists);
  put("file", exists ? Json(text) : Json(nullptr));
  put("fileUrl", exists ? Json(path_to_file_url(text)) : Json(nullptr));
  put("id", std::move(trimmed));
  const Json* label = find_member(page, "label");
  put("label", label ? *label : Json("第 " + std::to_string(n + 1) + " 页"));
  copied("summary", nullptr);
  copied("template", "text-stack");
  copied("title", nullptr);
  put("updatedAt", std::move(updated));
  return entry;
}

std::optional<Json> richpost_master_entry(const fs::path& package_dir, const HeldFolder& package,
                                          const FolderEntry& entry) {
  // The entry as the listing beneath the held folder saw it: a link is no master.
  if (!S_ISREG(entry.info.st_mode)) return std::nullopt;
  std::string name = utf8_lossy(entry.name);
  if (!name.ends_with(kMasterEnding)) return std::nullopt;
  while (name.ends_with(kMasterEnding)) name.resize(name.size() - kMasterEnding.size());
  std::string text = package_path_text(package_master_html_path(package_dir, name));
  // The time is the file's the id names, which a doubled ending makes another.
  auto updated = file_modified_ms(package, package_master_html_path({}, name));
  return Json{{"file", text},
              {"fileUrl", path_to_file_url(text)},
              {"id", name},
              {"updatedAt", updated ? Json(*updated) : Json(nullptr)}};
}

Json list_package_masters(const fs::path& package_dir, const HeldFolder& package) {
  std::vector<Json> masters;
  Result<std::vector<FolderEntry>> listed = package.entries("masters");
  if (listed.ok()) {
    for (const FolderEntry& entry : *listed) {
      if (auto master = richpost_master_entry(package_dir, package, entry)) masters.push_back(std::move(*master));
    }
  }
  std::stable_sort(masters.begin(), masters.end(), [](const Json& a, const Json& b) {
    return a["id"].get<std::string>() < b["id"].get<std::string>();
  });
  return Json(masters);
}

}  // namespace zarvo
