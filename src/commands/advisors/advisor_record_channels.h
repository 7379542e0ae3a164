// The advisor record, template and YouTube channels.
#pragma once

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> advisors_list(AppState& state, const Json& payload);
// A member skill distilled for any caller but the user's window is off and
// marked new until the user switches it on.
Result<Json> advisors_create(AppState& state, const Json& payload, ChannelCaller caller);
Result<Json> advisors_update(AppState& state, const Json& payload, ChannelCaller caller);
Result<Json> advisors_delete(AppState& state, const Json& payload);
Result<Json> advisors_list_templates(AppState& state, const Json& payload);

Result<Json> advisors_get_videos(AppState& state, const Json& payload);
Result<Json> advisors_refresh_videos(AppState& state, const Json& payload);
Result<Json> advisors_retry_failed(AppState& state, const Json& payload);
Result<Json> advisors_download_video(AppState& state, const Json& payload);
Result<Json> advisors_fetch_youtube_info(AppState& state, const Json& payload);
Result<Json> advisors_download_youtube_subtitles(AppState& state, const Json& payload);
Result<Json> advisors_update_youtube_settings(AppState& state, const Json& payload);
Result<Json> advisors_youtube_runner_status(AppState& state, const Json& payload);
Result<Json> advisors_youtube_runner_run_now(AppState& state, const Json& payload);

}  // namespace zarvo
