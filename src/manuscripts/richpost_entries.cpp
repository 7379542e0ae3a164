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

Json modified_or_null(const fs::path& path) {
  auto ms = file_modified_ms(path);
  return ms ? Json(*ms) : Json(nullptr);
}

}  // namespace

std::optional<int64_t> richpost_page_modified_ms(const timespec& modified) {
  const auto since = std::chrono::seconds(modified.tv_sec) + std::chrono::nanoseconds(modified.tv_nsec);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  if (since.count() < 0 || ms < 0) return std::nullopt;
  return static_cast<int64_t>(ms);
}

std::optional<Json> richpost_page_entry(const fs::path& package_dir, size_t n, const Json& page,
                                        const RichpostSeenPageFile* seen) {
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
    // One stat for whether the page file is there and when it changed.
    struct stat info {};
    exists = ::stat(file.c_str(), &info) == 0;
    if (exists)
      if (auto ms = richpost_page_modified_ms(info.st_mtim)) updated = *ms;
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

std::optional<Json> richpost_master_entry(const fs::path& package_dir, const fs::directory_entry& entry) {
  std::error_code ec;
  if (!fs::is_regular_file(entry.path(), ec)) return std::nullopt;
  std::string name = utf8_lossy(entry.path().filename().native());
  if (!name.ends_with(kMasterEnding)) return std::nullopt;
  while (name.ends_with(kMasterEnding)) name.resize(name.size() - kMasterEnding.size());
  fs::path file = package_master_html_path(package_dir, name);
  std::string text = package_path_text(file);
  return Json{{"file", text}, {"fileUrl", path_to_file_url(text)}, {"id", name}, {"updatedAt", modified_or_null(file)}};
}

Json list_package_masters(const fs::path& package_dir) {
  std::vector<Json> masters;
  std::error_code ec;
  fs::directory_iterator it(package_dir / "masters", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (auto master = richpost_master_entry(package_dir, *it)) masters.push_back(std::move(*master));
  }
  std::stable_sort(masters.begin(), masters.end(), [](const Json& a, const Json& b) {
    return a["id"].get<std::string>() < b["id"].get<std::string>();
  });
  return Json(masters);
}

}  // namespace zarvo
