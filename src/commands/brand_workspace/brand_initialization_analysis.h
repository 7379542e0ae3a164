// The brand initialization analysis: the draft's storefront screenshot and
// brand icon shown to the official multimodal model in one agent turn of a
// hidden session with its own runtime task; the JSON it answers becomes the
// draft's analysis.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> analyze_initialization_draft(AppState& state);

struct BrandAnalysisReply {
  std::string text;
  std::string session_id;
  std::string task_id;
};
Result<BrandAnalysisReply> run_brand_initialization_analysis(AppState& state, const Json& draft,
                                                             const Json& attachments);

// The icon at an http(s) address as a data URL: 1 byte to 2 MiB, through the
// checked download into a private folder of this program's own, never the
// workspace.
Result<std::string> download_brand_icon(const std::string& url);
// The one user message of the turn: instruction, task and the draft copy.
std::string brand_analysis_prompt(const Json& prompt_draft, bool with_images);

}  // namespace zarvo
