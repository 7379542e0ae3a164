// The subject channels over the store's working copy of the library.
#include "commands/subjects/subjects_channels.h"

#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "helpers/subject_rules.h"
#include "subjects/subject_library.h"
#include "subjects/subject_mutations.h"

namespace zarvo {

namespace {

bool visible(const SubjectRecord& s, const std::set<std::string>& hidden) {
  return !(s.category_id && hidden.count(*s.category_id));
}

std::string search_text(const SubjectRecord& s) {
  return unicode_lower(s.name + "\n" + s.description.value_or("") + "\n" + join_texts(s.tags, " "));
}

// Copies of the visible subjects that pass `keep`, in store order.
template <class Keep>
Result<Json> visible_subjects(const AppState& state, Keep keep) {
  return with_store(state, [&](const AppStore& store) {
    auto hidden = character_category_ids(store_list<SubjectCategory>(store));
    Json list = Json::array();
    for (const auto& s : store_list<SubjectRecord>(store))
      if (visible(s, hidden) && keep(s)) list.push_back(record_to_value(s));
    return list;
  });
}

Json list_answer(Json list) { return Json{{"success", true}, {"assets", list}, {"subjects", list}}; }

Json refusal(std::string_view text) { return Json{{"success", false}, {"error", text}}; }

// The object form's "name" naming a character category is refused before anything is read.
bool names_character_category(const Json& payload) {
  auto name = json_non_empty_string(payload, "name");
  return name && is_character_category_name(*name);
}

}  // namespace

Result<Json> subjects_list(AppState& state, const Json&) {
  (void)load_subjects_catalog(state);
  ZARVO_TRY_ASSIGN(Json list, visible_subjects(state, [](const SubjectRecord&) { return true; }));
  return list_answer(std::move(list));
}

Result<Json> subjects_get(AppState& state, const Json& payload) {
  (void)load_subjects_catalog(state);
  auto id = json_non_empty_string(payload, "id");
  if (!id) return refusal("缺少主体 id");
  ZARVO_TRY_ASSIGN(Json found, visible_subjects(state, [&](const SubjectRecord& s) { return s.id == *id; }));
  Json subject = found.empty() ? Json(nullptr) : found.front();
  return Json{{"success", true}, {"asset", subject}, {"subject", subject}};
}

Result<Json> subjects_search(AppState& state, const Json& payload) {
  (void)load_subjects_catalog(state);
  std::string query = unicode_lower(json_non_empty_string(payload, "query").value_or(""));
  auto filter = json_non_empty_string(payload, "categoryId");
  ZARVO_TRY_ASSIGN(Json list, visible_subjects(state, [&](const SubjectRecord& s) {
                     if (filter && s.category_id != *filter) return false;
                     return query.empty() || search_text(s).find(query) != std::string::npos;
                   }));
  return list_answer(std::move(list));
}

Result<Json> subjects_create(AppState& state, const Json& payload) { return create_subject(state, payload); }
Result<Json> subjects_update(AppState& state, const Json& payload) { return update_subject(state, payload); }
Result<Json> subjects_delete(AppState& state, const Json& payload) { return delete_subject(state, payload); }

Result<Json> subjects_categories_list(AppState& state, const Json&) {
  (void)load_subjects_catalog(state);
  ZARVO_TRY_ASSIGN(Json list, with_store(state, [](const AppStore& store) {
                     Json out = Json::array();
                     for (const auto& c : visible_subject_categories(store_list<SubjectCategory>(store)))
                       out.push_back(record_to_value(c));
                     return out;
                   }));
  return Json{{"success", true}, {"categories", std::move(list)}};
}

Result<Json> subjects_categories_create(AppState& state, const Json& payload) {
  if (names_character_category(payload)) return refusal("该分类已废弃");
  return create_subject_category(state, payload);
}

Result<Json> subjects_categories_update(AppState& state, const Json& payload) {
  if (names_character_category(payload)) return refusal("该分类已废弃");
  return update_subject_category(state, payload);
}

Result<Json> subjects_categories_delete(AppState& state, const Json& payload) {
  return delete_subject_category(state, payload);
}

}  // namespace zarvo
