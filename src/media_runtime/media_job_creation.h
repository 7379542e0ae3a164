// Creating a media job: one generation request becomes a queued job with its
// first attempt and an "accepted" event, and the media runtime is started so
// it picks the job up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The acceptance record (`success`, `jobId`, `status`, `kind`, `source`,
// `queueMode`, `priority`, `providerKey`, `providerModel`, `acceptedAt`) or
// the reason nothing was created. The request is copied, never changed.
Result<Json> create_media_job(AppState& state, std::string_view kind, const Json& request);

// "free_creation" or "ai_generation" (trimmed), else none.
std::optional<std::string> normalize_queue_mode(std::string_view text);
bool is_video_model_name(std::string_view text);
// The default image model: the "image" route of "ai_model_routes_json", else
// the setting "image_model".
std::optional<std::string> configured_image_model(const Json& settings);

}  // namespace zarvo
