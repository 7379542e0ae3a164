// Advisor record changes under the store lock.
#include "advisors/advisor_changes.h"

#include <algorithm>
#include <filesystem>

#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "app_state/workspace.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "records/advisor_video_record.h"
#include "records/chat_room_record.h"
#include "workspace/advisor_folders.h"

namespace zarvo {

namespace {

bool has_key(const Json& payload, const char* key) { return payload.is_object() && payload.contains(key); }

AdvisorRecord* find_advisor(AppStore& store, const std::string& id) {
  for (auto& advisor : store_list<AdvisorRecord>(store))
    if (advisor.id == id) return &advisor;
  return nullptr;
}

const AdvisorRecord* find_advisor(const AppStore& store, const std::string& id) {
  for (const auto& advisor : store_list<AdvisorRecord>(store))
    if (advisor.id == id) return &advisor;
  return nullptr;
}

// A present youtubeChannel is kept as given; null is none, as a reload reads it.
std::optional<Json> youtube_value(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return value;
}

Json not_found() { return Json{{"success", false}, {"error", "成员不存在"}}; }

}  // namespace

Result<AdvisorRecord> create_advisor_record(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(AdvisorRecord made, change_store(state, [&](AppStore& store) {
                     auto& advisors = store_list<AdvisorRecord>(store);
                     int64_t ms = now_millis();
                     auto taken = [&](int64_t candidate) {
                       std::string id = "advisor-" + std::to_string(candidate);
                       return std::any_of(advisors.begin(), advisors.end(),
                                          [&](const AdvisorRecord& a) { return a.id == id; });
                     };
                     while (taken(ms)) ++ms;
                     AdvisorRecord a;
                     a.id = "advisor-" + std::to_string(ms);
                     a.name = json_non_empty_string(payload, "name").value_or("未命名成员");
                     a.avatar = json_non_empty_string(payload, "avatar").value_or("🧠");
                     a.personality = json_non_empty_string(payload, "personality").value_or("");
                     a.system_prompt = json_non_empty_string(payload, "systemPrompt").value_or("");
                     a.knowledge_language = json_non_empty_string(payload, "knowledgeLanguage");
                     if (has_key(payload, "youtubeChannel"))
                       a.youtube_channel = youtube_value(payload.at("youtubeChannel"));
                     a.member_skill_status = "pending";
                     a.torvane_visible = true;
                     a.torvane_order = static_cast<int64_t>(advisors.size());
                     a.created_at = now_millis_text();
                     a.updated_at = a.created_at;
                     advisors.push_back(a);
                     return a;
                   }));
  // Answered once on the disk; a member the disk never got is taken out.
  ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
    return std::erase_if(store_list<AdvisorRecord>(store), [&](const AdvisorRecord& a) { return a == made; }) > 0;
  }));
  return made;
}

Result<Json> update_advisor_record(AppState& state, const std::string& id, const Json& payload) {
  std::optional<AdvisorRecord> before, after;
  ZARVO_TRY_ASSIGN(Json answer, change_store(state, [&](AppStore& store) -> StoreChange<Json> {
                     AdvisorRecord* a = find_advisor(store, id);
                     if (!a) return {not_found(), false};
                     before = *a;
                     if (auto v = json_non_empty_string(payload, "name")) a->name = *v;
                     if (auto v = json_non_empty_string(payload, "avatar")) a->avatar = *v;
                     if (auto v = json_non_empty_string(payload, "personality")) a->personality = *v;
                     if (auto v = json_non_empty_string(payload, "systemPrompt")) a->system_prompt = *v;
                     if (payload.is_object()) {
                       if (has_key(payload, "knowledgeLanguage"))
                         a->knowledge_language = json_non_empty_string(payload, "knowledgeLanguage");
                       if (has_key(payload, "youtubeChannel"))
                         a->youtube_channel = youtube_value(payload.at("youtubeChannel"));
                       if (has_key(payload, "torvaneVisible")) {
                         const Json& v = payload.at("torvaneVisible");
                         a->torvane_visible = v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
                       }
                       if (has_key(payload, "torvaneOrder")) {
                         const Json& v = payload.at("torvaneOrder");
                         if (v.is_number_integer()) a->torvane_order = v.get<int64_t>();
                         else if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
                           a->torvane_order = static_cast<int64_t>(v.get<uint64_t>());
                         else a->torvane_order.reset();
                       }
                     }
                     a->updated_at = now_millis_text();
                     after = *a;
                     return {Json{{"success", true}, {"advisor", record_to_value(*a)}}, true};
                   }));
  if (!after) return answer;
  // Answered once on the disk; an update the disk never got is taken back,
  // unless the member changed again since.
  ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
    AdvisorRecord* a = find_advisor(store, id);
    if (!a || !(*a == *after)) return false;
    *a = *before;
    return true;
  }));
  return answer;
}

Result<Json> delete_advisor_record(AppState& state, const std::string& id) {
  // The config a space switch wrote goes first, so no later load of the
  // space brings the member back; its knowledge stays. An id no member has
  // names no file to remove.
  ZARVO_TRY_ASSIGN(bool known, advisor_exists(state, id));
  if (known) {
    ZARVO_TRY_ASSIGN(HeldFolder advisors_dir, held_workspace_folder(state, "advisors"));
    ZARVO_TRY_STATUS(remove_advisor_config(advisors_dir, id));
  }
  return change_store(state, [&](AppStore& store) {
    auto& advisors = store_list<AdvisorRecord>(store);
    std::erase_if(advisors, [&](const AdvisorRecord& a) { return a.id == id; });
    std::erase_if(store_list<AdvisorVideoRecord>(store),
                  [&](const AdvisorVideoRecord& v) { return v.advisor_id == id; });
    for (auto& room : store_list<ChatRoomRecord>(store)) std::erase(room.advisor_ids, id);
    return Json{{"success", true}};
  });
}

Result<std::optional<std::string>> lookup_advisor_member_skill_ref(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
    const AdvisorRecord* a = find_advisor(store, id);
    return a ? a->member_skill_ref : std::nullopt;
  });
}

Result<bool> advisor_member_skill_missing(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) {
    const AdvisorRecord* a = find_advisor(store, id);
    return !a || !a->member_skill_ref || is_blank(*a->member_skill_ref);
  });
}

Result<bool> advisor_exists(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) { return find_advisor(store, id) != nullptr; });
}

Result<Json> add_advisor_knowledge_files(AppState& state, const std::string& id,
                                         const std::vector<std::string>& names) {
  return change_store(state, [&](AppStore& store) -> Json {
    AdvisorRecord* a = find_advisor(store, id);
    if (!a) return not_found();
    for (const auto& name : names)
      if (std::find(a->knowledge_files.begin(), a->knowledge_files.end(), name) == a->knowledge_files.end())
        a->knowledge_files.push_back(name);
    a->updated_at = now_millis_text();
    return Json{{"success", true}, {"files", names}};
  });
}

Result<uint64_t> advisor_knowledge_file_count(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) -> uint64_t {
    const AdvisorRecord* a = find_advisor(store, id);
    return a ? a->knowledge_files.size() : 0;
  });
}

Result<Json> remove_advisor_knowledge_file(AppState& state, const std::string& id, const std::string& name) {
  return change_store(state, [&](AppStore& store) -> Json {
    AdvisorRecord* a = find_advisor(store, id);
    if (!a) return not_found();
    std::erase(a->knowledge_files, name);
    a->updated_at = now_millis_text();
    return Json{{"success", true}};
  });
}

Json picked_path_entries(const std::vector<std::string>& paths) {
  Json out = Json::array();
  for (const auto& path : paths) {
    std::string name = std::filesystem::path(path).filename().string();
    out.push_back(Json{{"path", path}, {"name", is_valid_utf8(name) ? name : ""}});
  }
  return out;
}

}  // namespace zarvo
