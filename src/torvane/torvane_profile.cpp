// The torvane profile's documents, style profile and onboarding progress.
#include "torvane/torvane_profile.h"

#include <algorithm>

#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "torvane/onboarding_state_file.h"
#include "torvane/profile_documents.h"
#include "torvane/profile_folder.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::optional<std::string_view> profile_doc_file(std::string_view doc_type) {
  if (doc_type == "soul") return kProfileSoulFile;
  if (doc_type == "agent") return kProfileAgentFile;
  if (doc_type == "brand_profile" || doc_type == "creator_profile") return kProfileBrandFile;
  return std::nullopt;
}

}  // namespace

Result<TorvaneProfileBundle> load_torvane_profile_bundle(AppState& state) {
  ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(state));
  const HeldFolder& dir = folder.folder;
  TorvaneProfileBundle bundle;
  bundle.profile_root = folder.dir.string();
  bundle.onboarding_state = read_onboarding_state_file(dir);
  bundle.agent_md = read_profile_text_or_empty(dir, kProfileAgentFile);
  bundle.soul_md = read_profile_text_or_empty(dir, kProfileSoulFile);
  bundle.identity_md = read_profile_text_or_empty(dir, kProfileIdentityFile);
  bundle.brand_profile_md = read_profile_text_or_empty(dir, kProfileBrandFile);
  bundle.bootstrap_md = read_profile_text_or_empty(dir, kProfileBootstrapFile);
  return bundle;
}

Result<std::string> normalize_profile_doc(std::string_view file_name, std::string_view content) {
  std::string trimmed = trim_text(content);
  if (trimmed.empty()) return Error{std::string(file_name) + " 文档不能为空"};
  if (trimmed.front() == '#') return trimmed;
  return "# " + std::string(file_name) + "\n\n" + trimmed;
}

Result<Json> update_torvane_profile_doc(AppState& state, const std::string& doc_type, std::string_view content) {
  auto file_name = profile_doc_file(doc_type);
  if (!file_name) return Error{"unsupported profile doc type: " + doc_type};
  ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(state));
  ZARVO_TRY_ASSIGN(std::string text, normalize_profile_doc(*file_name, content));
  fs::path path = folder.dir / *file_name;
  ZARVO_TRY_STATUS(write_profile_file(folder.folder, *file_name, text));
  return Json{{"success", true},
              {"docType", doc_type},
              {"fileName", std::string(*file_name)},
              {"path", path.string()},
              {"content", std::move(text)}};
}

Result<Json> read_style_profile(AppState& state) {
  ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(state));
  auto text = read_profile_text(folder.folder, kProfileStyleFile);
  if (!text) return Json::object();
  auto value = parse_json_value(*text);
  return value ? std::move(*value) : Json::object();
}

Status write_style_profile_file(const HeldFolder& profile, const Json& value) {
  return write_profile_file(profile, kProfileStyleFile, json_pretty_text(value));
}

Status write_style_profile(AppState& state, const Json& value) {
  ZARVO_TRY_ASSIGN(HeldFolder profile, held_torvane_profile(state));
  auto lock = lock_path(profile.path());
  return write_style_profile_file(profile, value);
}

Result<Json> read_onboarding_state(AppState& state) {
  ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(state));
  return read_onboarding_state_file(folder.folder);
}

Status write_onboarding_state(AppState& state, const Json& value) {
  ZARVO_TRY_ASSIGN(HeldFolder profile, held_torvane_profile(state));
  auto lock = lock_path(profile.path());
  return write_onboarding_state_file(profile, value);
}

Result<Json> save_onboarding_progress(AppState& state, int64_t step_index, const Json& answers) {
  ZARVO_TRY_ASSIGN(LockedProfileFolder folder, open_torvane_profile(state));
  Json current = read_onboarding_state_file(folder.folder);
  Json saved_answers = answers.is_object() && !answers.empty() ? answers : Json::object();
  if (current.is_object()) {
    current["version"] = 2;
    current["flowMode"] = "screen-flow";
    if (!json_non_empty_string(current, "startedAt")) current["startedAt"] = now_millis_text();
    Json& ui_flow = default_ui_flow(current);
    if (ui_flow.is_object()) {
      ui_flow["version"] = "mvp-v1";
      ui_flow["draft"] = Json{{"stepIndex", std::clamp<int64_t>(step_index, 0, 9)},
                              {"answers", std::move(saved_answers)},
                              {"updatedAt", now_millis_text()}};
    }
  }
  ZARVO_TRY_STATUS(write_onboarding_state_file(folder.folder, current));
  return current;
}

}  // namespace zarvo
