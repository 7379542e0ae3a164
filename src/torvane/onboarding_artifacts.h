// What the profile synthesis asks the agent for: the prompt of each of the
// three artifacts (Soul.md, BrandProfile.md, the writing-style skill), the
// session each is generated in, the cleaning of a reply and the checks a
// generated skill must pass before anything is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// (file name, text) of the documents chosen before the artifact.
using EarlierArtifacts = std::vector<std::pair<std::string, std::string>>;

// The task lines of "soul", "brand_profile" (also "creator_profile") or
// "writing_style_skill"; "unsupported onboarding artifact kind: <kind>".
Result<std::string> onboarding_artifact_task(std::string_view kind);

Result<std::string> build_onboarding_artifact_prompt(std::string_view kind, const Json& answers,
                                                     const Json& style_profile, std::string_view reference_template,
                                                     const EarlierArtifacts& earlier);

// The last folder name of the workspace root trimmed, else "default-space".
std::string onboarding_space_name(const std::string& workspace_root);
// "context-session:torvane:" + the flat form of "onboarding-init-<space>-<kind>".
std::string onboarding_artifact_session_id(std::string_view space_name, std::string_view kind);

// The reply without a surrounding code fence, trimmed.
std::string strip_markdown_fence(std::string_view text);

// The generated skill as it may be stored, or why not (empty, no front
// matter, no "# Brand Voice" or "# Writing Style").
Status check_generated_writing_style_skill(std::string_view skill);

}  // namespace zarvo
