// The torvane agent's profile as the rest of the system sees it: the bundle
// of documents and onboarding state, the document writes of the profile
// channels, the style profile and the onboarding state with the screen flow's
// saved progress. Each operation starts with the folder's repair pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct TorvaneProfileBundle {
  std::string profile_root;
  std::string agent_md;
  std::string soul_md;
  std::string identity_md;
  std::string brand_profile_md;
  // Empty once the onboarding is completed and the file is gone.
  std::string bootstrap_md;
  // onboarding-state.json as parsed, any JSON value.
  Json onboarding_state;
};

Result<TorvaneProfileBundle> load_torvane_profile_bundle(AppState& state);

// The stored form of a submitted document: trimmed, with the heading
// "# <file name>" and an empty line in front unless it begins with "#";
// "<file name> 文档不能为空" for a blank one.
Result<std::string> normalize_profile_doc(std::string_view file_name, std::string_view content);

// Replaces Soul.md ("soul"), Agent.md ("agent") or BrandProfile.md
// ("brand_profile", "creator_profile"); answers {content, docType, fileName,
// path, success}.
Result<Json> update_torvane_profile_doc(AppState& state, const std::string& doc_type, std::string_view content);

// style-profile.json as parsed; an empty object when it cannot be read.
Result<Json> read_style_profile(AppState& state);

// Replaces style-profile.json with the value (two-space layout, keys in
// byte order).
Status write_style_profile_file(const HeldFolder& profile, const Json& value);
Status write_style_profile(AppState& state, const Json& value);

Result<Json> read_onboarding_state(AppState& state);
Status write_onboarding_state(AppState& state, const Json& value);

// Keeps the screen flow's progress: the draft of "uiFlow" is replaced whole
// by {answers, stepIndex (0 to 9), updatedAt}. The answer carries the state's
// earlier "updatedAt"; only the written copy is stamped anew.
Result<Json> save_onboarding_progress(AppState& state, int64_t step_index, const Json& answers);

}  // namespace zarvo
