// The request an image or video generation command sends: the payload's
// members with the command's options laid over them (texts kept as written
// when not blank, lists split at ","), the aspect ratio, mode, duration and
// project id filled from the payload's shorter names; and the small list and
// prompt helpers both generation commands share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// Sets `key` to the untrimmed text unless it is absent or blank.
void set_request_text_field(Json& request, std::string_view key, const std::optional<std::string>& text);

// A text split at every "," (pieces trimmed, empty ones dropped), an array
// unchanged; none for anything else.
std::optional<Json> list_value_from_option(const Json* value);

// The ratio that an aspect text names ("square", "9：16", "竖版海报"), or
// none when no rule knows it.
std::optional<std::string> normalize_aspect_ratio(std::string_view text);

// Never fails; always an object.
Json build_media_generation_request(const ParsedCliOptions& options, const Json& payload);

// Repeats removed (first kept, exact comparison), cut to `limit`.
std::vector<std::string> dedupe_texts_limit(const std::vector<std::string>& texts, size_t limit);

// Up to `limit` texts of an array that are not blank, trimmed, in order.
std::vector<std::string> counting_texts(const Json* array, size_t limit);

// Whether a video job is waited for: "waitForCompletion" when it is a flag,
// else only in a session and unless the request asks for the background
// ("backgroundFollowup", "background", "asyncSubmit" or "submitOnly").
bool waits_for_video_job(const InteractiveToolContext& ctx, const Json& request);

// The "followUp" of a background media job of the session: what the
// registration answered, {"success": false, "error"} when it failed, none
// when nothing was registered.
std::optional<Json> media_followup_member(const InteractiveToolContext& ctx, const std::string& session_id,
                                          const std::string& job_id, const std::string& kind, int64_t expected);

struct ImagePlanItem {
  std::string title;
  std::string prompt;
  std::string copy;
};

// The lines of one image of a planned set, each collapsed to single blanks.
std::string compose_plan_item_prompt(std::string_view brief, const std::optional<std::string>& style_guide,
                                     const ImagePlanItem& item, size_t index, size_t count);

}  // namespace zarvo
