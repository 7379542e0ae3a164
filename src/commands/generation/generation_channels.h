// The bodies of the "generation:" channels: media jobs submitted, read,
// listed, awaited, cancelled, retried and archived, the runtime's status, a
// retalk source prepared, and a local media file uploaded to the official
// service's storage.
#pragma once

#include <string_view>

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> generation_get_job(AppState& state, const Json& payload);
Result<Json> generation_get_job_artifacts(AppState& state, const Json& payload);
Result<Json> generation_list_jobs(AppState& state, const Json& payload);
Result<Json> generation_list_job_summaries(AppState& state, const Json& payload);
Result<Json> generation_submit_image(AppState& state, const Json& payload);
Result<Json> generation_submit_video(AppState& state, const Json& payload);
Result<Json> generation_submit_audio(AppState& state, const Json& payload);
Result<Json> generation_submit_voice_clone(AppState& state, const Json& payload);
Result<Json> generation_cancel_job(AppState& state, const Json& payload);
Result<Json> generation_delete_job(AppState& state, const Json& payload);
Result<Json> generation_retry_job(AppState& state, const Json& payload);
Result<Json> generation_await_job(AppState& state, const Json& payload);
Result<Json> generation_get_runtime_status(AppState& state, const Json& payload);
// A caller outside the window uploads only a file of the workspace.
Result<Json> generation_upload_temp_file(AppState& state, const Json& payload,
                                         ChannelCaller caller = ChannelCaller::Window);
Result<Json> generation_prepare_video_retalk_source(AppState& state, const Json& payload);

}  // namespace zarvo
