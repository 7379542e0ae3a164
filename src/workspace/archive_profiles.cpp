// The archive profile operations over the store.
#include "workspace/archive_profiles.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app_state/store_access.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "workspace/folder_fields.h"

namespace zarvo {

namespace {

// What "archives:create" and "archives:update" read; texts count only when
// non-blank and are taken trimmed.
struct ArchiveProfileRequest {
  std::optional<std::string> name;
  std::optional<std::string> platform;
  std::optional<std::string> goal;
  std::optional<std::string> domain;
  std::optional<std::string> audience;

  static constexpr std::string_view record_name = "ArchiveProfileRequest";
  template <class Self = ArchiveProfileRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("name", &Self::name), field("platform", &Self::platform), field("goal", &Self::goal),
                      field("domain", &Self::domain), field("audience", &Self::audience)};
  }
};

// The string elements of `toneTags`, trimmed, blanks dropped, repeats kept.
std::vector<std::string> tone_tags_from_payload(const Json& payload) {
  std::vector<std::string> tags;
  for (const std::string& tag : folder_text_list(payload, {"toneTags"})) {
    std::string trimmed = trim_text(tag);
    if (!trimmed.empty()) tags.push_back(std::move(trimmed));
  }
  return tags;
}

// The four describing texts and the tags, which an update replaces outright.
void set_profile_details(ArchiveProfileRecord& profile, const ArchiveProfileRequest& request, const Json& payload) {
  profile.platform = request.platform;
  profile.goal = request.goal;
  profile.domain = request.domain;
  profile.audience = request.audience;
  profile.tone_tags = tone_tags_from_payload(payload);
}

// Each text within its kind's bound, before anything is stored.
Status check_profile_bounds(const ArchiveProfileRequest& request, const Json& payload) {
  ZARVO_TRY_STATUS(check_short_text(request.name, "档案名称"));
  ZARVO_TRY_STATUS(check_short_text(request.platform, "平台"));
  ZARVO_TRY_STATUS(check_short_text(request.domain, "领域"));
  ZARVO_TRY_STATUS(check_short_text(request.audience, "受众"));
  ZARVO_TRY_STATUS(check_long_text(request.goal, "目标"));
  for (const std::string& tag : tone_tags_from_payload(payload)) ZARVO_TRY_STATUS(check_short_text(tag, "语气标签"));
  return {};
}

}  // namespace

Result<Json> list_archive_profiles(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::vector<ArchiveProfileRecord> profiles = store_list<ArchiveProfileRecord>(store);
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const ArchiveProfileRecord& a, const ArchiveProfileRecord& b) {
                       return a.updated_at > b.updated_at;
                     });
    return to_json_value(profiles);
  });
}

Result<ArchiveProfileRecord> create_archive_profile(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<ArchiveProfileRequest>(payload);
  ZARVO_TRY_STATUS(check_profile_bounds(request, payload));
  ArchiveProfileRecord profile;
  profile.id = timestamped_id("archive-profile");
  profile.name = request.name.value_or("未命名档案");
  set_profile_details(profile, request, payload);
  profile.created_at = now_millis();
  profile.updated_at = profile.created_at;
  return change_store(state, [&](AppStore& store) {
    store_list<ArchiveProfileRecord>(store).push_back(profile);
    return profile;
  });
}

Result<Json> update_archive_profile(AppState& state, const std::string& id, const Json& payload) {
  auto request = read_lenient_payload<ArchiveProfileRequest>(payload);
  ZARVO_TRY_STATUS(check_profile_bounds(request, payload));
  return change_store(state, [&](AppStore& store) -> Json {
    auto& profiles = store_list<ArchiveProfileRecord>(store);
    auto it = std::find_if(profiles.begin(), profiles.end(), [&](const ArchiveProfileRecord& p) { return p.id == id; });
    if (it == profiles.end()) return Json{{"success", false}, {"error", "档案不存在"}};
    if (request.name) it->name = *request.name;
    set_profile_details(*it, request, payload);
    it->updated_at = now_millis();
    return Json{{"success", true}, {"profile", record_to_value(*it)}};
  });
}

Result<Json> delete_archive_profile(AppState& state, const std::string& id) {
  return change_store(state, [&](AppStore& store) {
    std::erase_if(store_list<ArchiveProfileRecord>(store), [&](const ArchiveProfileRecord& p) { return p.id == id; });
    std::erase_if(store_list<ArchiveSampleRecord>(store),
                  [&](const ArchiveSampleRecord& s) { return s.profile_id == id; });
    return Json{{"success", true}};
  });
}

}  // namespace zarvo
