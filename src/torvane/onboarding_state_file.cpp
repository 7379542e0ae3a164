// Reading and writing onboarding-state.json.
#include "torvane/onboarding_state_file.h"

#include <algorithm>
#include <cstdint>

#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "torvane/profile_documents.h"
#include "torvane/profile_folder.h"

namespace zarvo {

Json default_ui_flow_value() {
  return Json{{"version", "mvp-v1"},
              {"draft", Json{{"stepIndex", 0}, {"answers", Json::object()}}},
              {"summary", nullptr}};
}

Json default_onboarding_state() {
  return Json{{"version", 2},
              {"flowMode", "screen-flow"},
              {"startedAt", nullptr},
              {"updatedAt", now_millis_text()},
              {"askedFirstQuestion", false},
              {"stepIndex", 0},
              {"answers", Json::object()},
              {"uiFlow", default_ui_flow_value()}};
}

Json& default_ui_flow(Json& state) {
  if (!state.contains("uiFlow")) state["uiFlow"] = default_ui_flow_value();
  return state["uiFlow"];
}

bool onboarding_completed(const Json& state) { return json_non_empty_string(state, "completedAt").has_value(); }

int64_t onboarding_step_member(const Json& state, std::string_view key) {
  const Json* value = find_member(state, key);
  if (!value) return 0;
  if (value->is_number_unsigned()) {
    uint64_t n = value->get<uint64_t>();
    return n > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(n);
  }
  if (value->is_number_integer()) return std::max<int64_t>(0, value->get<int64_t>());
  return 0;
}

Json read_onboarding_state_file(const HeldFolder& profile) {
  auto text = read_profile_text(profile, kProfileOnboardingFile);
  if (!text) return default_onboarding_state();
  auto value = parse_json_value(*text);
  return value ? std::move(*value) : default_onboarding_state();
}

Status write_onboarding_state_file(const HeldFolder& profile, const Json& state) {
  Json stamped = state;
  if (stamped.is_object()) stamped["updatedAt"] = now_millis_text();
  return write_profile_file(profile, kProfileOnboardingFile, json_pretty_text(stamped));
}

}  // namespace zarvo
