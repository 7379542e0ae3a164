// The generation job channels: every "generation:" name the table lists; any
// other name travels on down the chain.
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/generation/generation_channels.h"
#include "commands/generation/outside_job_inputs.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"generation:"});

// A job of a caller outside the app (the daemon's) holds the bytes of the
// workspace files it names, read once; the agent's command tool names its
// session's attachments, which the job resolves itself.
template <Result<Json> (*Body)(AppState&, const Json&)>
Result<Json> outside_inputs_inlined(AppState& state, const Json& payload, ChannelCaller caller) {
  if (caller != ChannelCaller::Outside) return Body(state, payload);
  ZARVO_TRY_ASSIGN(Json inlined, inline_outside_job_inputs(state, payload));
  return Body(state, inlined);
}

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"generation:get-job", generation_get_job},
    {"generation:get-job-artifacts", generation_get_job_artifacts},
    {"generation:list-jobs", generation_list_jobs},
    {"generation:list-job-summaries", generation_list_job_summaries},
    {"generation:submit-image", nullptr, outside_inputs_inlined<generation_submit_image>},
    {"generation:submit-video", nullptr, outside_inputs_inlined<generation_submit_video>},
    {"generation:submit-audio", nullptr, outside_inputs_inlined<generation_submit_audio>},
    {"generation:submit-voice-clone", nullptr, outside_inputs_inlined<generation_submit_voice_clone>},
    {"generation:cancel-job", generation_cancel_job},
    {"generation:delete-job", generation_delete_job},
    {"generation:retry-job", generation_retry_job},
    {"generation:await-job", generation_await_job},
    {"generation:get-runtime-status", generation_get_runtime_status},
    {"generation:upload-temp-file", nullptr, generation_upload_temp_file},
    {"generation:prepare-video-retalk-source", generation_prepare_video_retalk_source},
});

}  // namespace

constinit const ChannelFamily kGenerationFamily{"handle_generation_channel", kNameRules, kChannels};

}  // namespace zarvo
