// Subject and category changes.
#include "subjects/subject_mutations.h"

#include <algorithm>
#include <system_error>

#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "subjects/subject_media_import.h"
#include "helpers/subject_rules.h"
#include "subjects/subject_voice_clone.h"
#include "records/record.h"
#include "subjects/subject_library.h"
#include "records/subject_mutation_records.h"

namespace zarvo {


namespace {

Json refusal(std::string_view text) { return Json{{"success", false}, {"error", text}}; }

Json subject_value(const SubjectRecord& s) { return record_to_value(s); }
Json category_value(const SubjectCategory& c) { return record_to_value(c); }

bool category_exists(const std::vector<SubjectCategory>& categories, const std::string& id) {
  return std::any_of(categories.begin(), categories.end(), [&](const auto& c) { return c.id == id; });
}

// The id named in the payload, kept for the channel: a subject's own folder.
Status check_folder_id(const std::string& id) {
  if (!is_plain_folder_name(id)) return Error{"资产参数无效: 资产 id 必须是单个文件夹名"};
  return ok_status();
}

// Writes both catalog files, replaces the store's lists and answers the
// subject; `stored` names it for the voice clone started after the lock.
Result<Json> store_and_answer(AppState& state, const HeldFolder& library, SubjectLibrarySnapshot& snapshot,
                              const SubjectRecord& record, std::optional<SubjectRecord>& stored) {
  ZARVO_TRY_STATUS(write_subject_catalog_files(library, snapshot.categories, snapshot.subjects));
  ZARVO_TRY_STATUS(replace_store_subjects(state, std::move(snapshot.categories), std::move(snapshot.subjects)));
  stored = record;
  return Json{{"success", true}, {"subject", subject_value(record)}};
}

// The clone records its job on the subject under the library's lock, so it
// starts once the change is stored and that lock is released.
Result<Json> start_clone_after(AppState& state, Result<Json> answer, const std::optional<SubjectRecord>& stored) {
  if (answer.ok() && stored) (void)start_subject_voice_clone(state, *stored);
  return answer;
}

// Writes both catalog files, replaces the store's lists and answers the category.
Result<Json> commit_subject_category_change(AppState& state, const HeldFolder& library,
                                            SubjectLibrarySnapshot& snapshot, const SubjectCategory& category) {
  ZARVO_TRY_STATUS(write_subject_catalog_files(library, snapshot.categories, snapshot.subjects));
  ZARVO_TRY_STATUS(replace_store_subjects(state, std::move(snapshot.categories), std::move(snapshot.subjects)));
  return Json{{"success", true}, {"category", category_value(category)}};
}

// Each text of a subject within its kind's bound, before anything is stored.
Status check_subject_bounds(const SubjectMutationInput& input) {
  ZARVO_TRY_STATUS(check_text_bound(trim_view(input.name), "资产名称"));
  ZARVO_TRY_STATUS(check_long_text(input.description, "资产描述"));
  for (const std::string& tag : input.tags.value_or(std::vector<std::string>{}))
    ZARVO_TRY_STATUS(check_text_bound(trim_view(tag), "资产标签"));
  return {};
}

// A subject's folder removed beneath the library, nothing inside it
// followed; a link in the folder's place is refused and left as it is.
Status check_subject_folder(const HeldFolder& library, const std::string& id) {
  if (!is_plain_folder_name(id)) return ok_status();
  std::optional<struct stat> info = library.entry(id);
  if (info && S_ISLNK(info->st_mode)) return link_in_place_refusal(library.shown(id));
  return ok_status();
}

Status remove_subject_folder(const HeldFolder& library, const std::string& id) {
  if (!is_plain_folder_name(id)) return ok_status();
  ZARVO_TRY_STATUS(check_subject_folder(library, id));
  return library.remove(id);
}

Result<Json> store_new_subject(AppState& state, const Json& payload, std::optional<SubjectRecord>& stored) {
  auto library_lock = lock_subject_library();
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  auto input = read_record_value<SubjectMutationInput>(payload);
  if (!input.ok()) return Error{"资产参数无效: " + input.error()};
  if (is_blank(input->name)) return refusal("资产名称不能为空");
  ZARVO_TRY_STATUS(check_subject_bounds(*input));
  ZARVO_TRY_ASSIGN(HeldFolder library, held_subjects_folder(state));
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  if (input->id) {
    ZARVO_TRY_STATUS(check_folder_id(*input->id));
    for (const auto& s : snapshot.subjects)
      if (s.id == *input->id) return refusal("资产已存在");
  }
  if (input->category_id && !input->category_id->empty() && !category_exists(snapshot.categories, *input->category_id))
    return refusal("分类不存在");
  if (auto refused = validate_subject_asset_binding(*input, snapshot.categories, snapshot.subjects))
    return refusal(*refused);
  ZARVO_TRY_ASSIGN(SubjectRecord record, import_subject_media_assets(library, std::move(input).value(), std::nullopt));
  snapshot.subjects.push_back(record);
  return store_and_answer(state, library, snapshot, record, stored);
}

Result<Json> store_changed_subject(AppState& state, const Json& payload, std::optional<SubjectRecord>& stored) {
  auto library_lock = lock_subject_library();
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  auto input = read_record_value<SubjectMutationInput>(payload);
  if (!input.ok()) return Error{"资产参数无效: " + input.error()};
  if (!input->id) return refusal("缺少资产 id");
  if (is_blank(input->name)) return refusal("资产名称不能为空");
  ZARVO_TRY_STATUS(check_subject_bounds(*input));
  ZARVO_TRY_ASSIGN(HeldFolder library, held_subjects_folder(state));
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  if (input->category_id && !input->category_id->empty() && !category_exists(snapshot.categories, *input->category_id))
    return refusal("分类不存在");
  auto found = std::find_if(snapshot.subjects.begin(), snapshot.subjects.end(),
                            [&](const SubjectRecord& s) { return s.id == *input->id; });
  if (found == snapshot.subjects.end()) return refusal("资产不存在");
  if (auto refused = validate_subject_asset_binding(*input, snapshot.categories, snapshot.subjects))
    return refusal(*refused);
  ZARVO_TRY_STATUS(check_folder_id(*input->id));
  ZARVO_TRY_ASSIGN(SubjectRecord record, import_subject_media_assets(library, std::move(input).value(), *found));
  *found = record;
  return store_and_answer(state, library, snapshot, record, stored);
}

}  // namespace

Result<Json> create_subject(AppState& state, const Json& payload) {
  std::optional<SubjectRecord> stored;
  return start_clone_after(state, store_new_subject(state, payload, stored), stored);
}

Result<Json> update_subject(AppState& state, const Json& payload) {
  std::optional<SubjectRecord> stored;
  return start_clone_after(state, store_changed_subject(state, payload, stored), stored);
}

Result<Json> delete_subject(AppState& state, const Json& payload) {
  auto library_lock = lock_subject_library();
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  auto id = json_non_empty_string(payload, "id");
  if (!id) return refusal("缺少资产 id");
  ZARVO_TRY_ASSIGN(HeldFolder library, held_subjects_folder(state));
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  for (const auto& s : snapshot.subjects) {
    if (s.id != *id) continue;
    if (s.category_id) {
      auto category = std::find_if(snapshot.categories.begin(), snapshot.categories.end(),
                                   [&](const SubjectCategory& c) { return c.id == *s.category_id; });
      bool is_brand = category != snapshot.categories.end() && trim_view(category->name) == "品牌";
      bool bound = std::any_of(snapshot.subjects.begin(), snapshot.subjects.end(),
                               [&](const SubjectRecord& other) { return other.brand_id == *id; });
      if (is_brand && bound) return refusal("仍有商品绑定该品牌，无法删除");
    }
    break;
  }
  size_t before = snapshot.subjects.size();
  std::erase_if(snapshot.subjects, [&](const SubjectRecord& s) { return s.id == *id; });
  if (snapshot.subjects.size() == before) return refusal("资产不存在");
  // A link in the folder's place is refused before anything changes.
  ZARVO_TRY_STATUS(check_subject_folder(library, *id));
  ZARVO_TRY_STATUS(write_subject_catalog_files(library, snapshot.categories, snapshot.subjects));
  ZARVO_TRY_STATUS(remove_subject_folder(library, *id));
  ZARVO_TRY_STATUS(replace_store_subjects(state, std::move(snapshot.categories), std::move(snapshot.subjects)));
  return Json{{"success", true}};
}

Result<Json> create_subject_category(AppState& state, const Json& payload) {
  auto library_lock = lock_subject_library();
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  auto input = read_record_value<SubjectCategoryMutationInput>(payload);
  if (!input.ok()) return Error{"分类参数无效: " + input.error()};
  std::string name = trim_text(input->name);
  if (name.empty()) return refusal("分类名称不能为空");
  ZARVO_TRY_STATUS(check_text_bound(name, "分类名称"));
  ZARVO_TRY_ASSIGN(HeldFolder library, held_subjects_folder(state));
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  for (const auto& c : snapshot.categories)
    if (category_names_equal(c.name, name)) return refusal("分类名称已存在");
  std::string now = now_millis_text();
  SubjectCategory category{timestamped_id("category"), name, now, now};
  snapshot.categories.push_back(category);
  return commit_subject_category_change(state, library, snapshot, category);
}

Result<Json> update_subject_category(AppState& state, const Json& payload) {
  auto library_lock = lock_subject_library();
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  auto input = read_record_value<SubjectCategoryMutationInput>(payload);
  if (!input.ok()) return Error{"分类参数无效: " + input.error()};
  if (!input->id) return refusal("缺少分类 id");
  std::string name = trim_text(input->name);
  if (name.empty()) return refusal("分类名称不能为空");
  ZARVO_TRY_STATUS(check_text_bound(name, "分类名称"));
  ZARVO_TRY_ASSIGN(HeldFolder library, held_subjects_folder(state));
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  for (const auto& c : snapshot.categories)
    if (c.id != *input->id && category_names_equal(c.name, name)) return refusal("分类名称已存在");
  auto found = std::find_if(snapshot.categories.begin(), snapshot.categories.end(),
                            [&](const SubjectCategory& c) { return c.id == *input->id; });
  if (found == snapshot.categories.end()) return refusal("分类不存在");
  found->name = name;
  found->updated_at = now_millis_text();
  SubjectCategory category = *found;
  return commit_subject_category_change(state, library, snapshot, category);
}

Result<Json> delete_subject_category(AppState& state, const Json& payload) {
  auto library_lock = lock_subject_library();
  ZARVO_TRY_STATUS(load_subjects_catalog(state));
  auto id = json_non_empty_string(payload, "id");
  if (!id) return refusal("缺少分类 id");
  ZARVO_TRY_ASSIGN(HeldFolder library, held_subjects_folder(state));
  ZARVO_TRY_ASSIGN(SubjectLibrarySnapshot snapshot, snapshot_store_subjects(state));
  for (const auto& s : snapshot.subjects)
    if (s.category_id == *id) return refusal("仍有资产使用该分类，无法删除");
  size_t before = snapshot.categories.size();
  std::erase_if(snapshot.categories, [&](const SubjectCategory& c) { return c.id == *id; });
  if (snapshot.categories.size() == before) return refusal("分类不存在");
  ZARVO_TRY_STATUS(write_subject_catalog_files(library, snapshot.categories, snapshot.subjects));
  ZARVO_TRY_STATUS(replace_store_subjects(state, std::move(snapshot.categories), std::move(snapshot.subjects)));
  return Json{{"success", true}};
}

}  // namespace zarvo
