// Reading a saved YouTube video's subtitles, and writing a short Chinese
// summary for every subtitled video that has none.
#pragma once

#include <functional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The subtitle text of the first video whose id or YouTube id is `id`; ""
// when none matches or it has none.
Result<std::string> read_youtube_subtitle(AppState& state, const std::string& id);

// The model's answer to a prompt, with the settings read for the run.
using SummaryCompletion = std::function<Result<std::string>(const Json& settings, const std::string& prompt)>;
// {"success": true, "updated": n}. All or nothing: the first failing
// completion answers its error and nothing is written.
Result<Json> regenerate_youtube_summaries(AppState& state, const SummaryCompletion& complete);

}  // namespace zarvo
