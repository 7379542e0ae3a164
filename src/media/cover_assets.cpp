// The cover list, its catalog and the record of a generation.
#include "media/cover_assets.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/work_item.h"
#include "records/work_item_records.h"
#include "workspace/catalog_files.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace fs = std::filesystem;

Status ensure_cover_assets_loaded(AppState& state) {
  ZARVO_TRY_ASSIGN(bool filled, with_store(state, [](const AppStore& store) {
                     return !store_list<CoverAssetRecord>(store).empty();
                   }));
  if (filled) return ok_status();
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  auto read = read_cover_catalog_file(root / "cover");
  ZARVO_TRY_STATUS(change_store(state, [&](AppStore& store) {
    auto& list = store_list<CoverAssetRecord>(store);
    if (list.empty()) list = std::move(read);
    return true;
  }));
  return ok_status();
}

Result<std::vector<CoverAssetRecord>> clone_cover_assets(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<CoverAssetRecord>(store); });
}

Result<std::optional<CoverAssetRecord>> find_cover_asset(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<CoverAssetRecord> {
    for (const auto& r : store_list<CoverAssetRecord>(store))
      if (r.id == id) return r;
    return std::nullopt;
  });
}

Result<Json> list_cover_assets(const AppState& state) {
  ZARVO_TRY_ASSIGN(std::vector<CoverAssetRecord> records, clone_cover_assets(state));
  sort_by_text_descending(records, &CoverAssetRecord::updated_at);
  Json list = Json::array();
  for (const auto& r : records) list.push_back(record_to_value(r));
  return Json{{"success", true}, {"assets", std::move(list)}};
}

Status write_cover_catalog(AppState& state) {
  ZARVO_TRY_ASSIGN(std::vector<CoverAssetRecord> records, clone_cover_assets(state));
  ZARVO_TRY_ASSIGN(HeldFolder cover, held_workspace_folder(state, "cover"));
  Json list = Json::array();
  for (const auto& r : records) list.push_back(record_to_value(r));
  return cover.write_file("catalog.json", json_pretty_text(Json{{"assets", std::move(list)}, {"version", 1}}));
}

Status record_cover_generation(AppState& state, const std::vector<CoverAssetRecord>& records,
                               const std::optional<std::string>& template_name, bool endpoint_resolved,
                               const std::string& prompt) {
  std::string summary = endpoint_resolved
                            ? "Zarvo 已通过已配置图片 endpoint 生成封面。"
                            : "Zarvo 已保存封面生成请求；当前缺少图片 endpoint 配置，仅生成了本地占位方案。";
  WorkItemRecord item =
      new_work_item_record("cover-generation", template_name.value_or("封面生成"), summary, prompt, Json(), 2);
  ZARVO_TRY_STATUS(change_store(state, [&](AppStore& store) {
    auto& list = store_list<CoverAssetRecord>(store);
    list.insert(list.end(), records.begin(), records.end());
    store_list<WorkItemRecord>(store).push_back(item);
    return true;
  }));
  return ok_status();
}

}  // namespace zarvo
