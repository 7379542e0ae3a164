// The advisor and member channels: records, templates, knowledge files,
// YouTube settings and videos, member skills and prompt optimisation.
#include <array>

#include "commands/advisors/advisor_knowledge_channels.h"
#include "commands/advisors/advisor_record_channels.h"
#include "commands/advisors/member_skill_channels.h"
#include "commands/advisors/prompt_optimize_channels.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"advisors:", "members:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"advisors:list", advisors_list},
    {.name = "advisors:create", .body = nullptr, .caller_body = advisors_create},
    {.name = "advisors:update", .body = nullptr, .caller_body = advisors_update},
    {"advisors:delete", advisors_delete},
    {"advisors:list-templates", advisors_list_templates},
    {"advisors:pick-knowledge-files", advisors_pick_knowledge_files},
    {"advisors:pick-knowledge-folder", advisors_pick_knowledge_folder},
    {"advisors:select-avatar", advisors_select_avatar},
    {"advisors:upload-knowledge", advisors_upload_knowledge},
    {"advisors:delete-knowledge", advisors_delete_knowledge},
    {"advisors:get-videos", advisors_get_videos},
    {"advisors:refresh-videos", advisors_refresh_videos},
    {"advisors:retry-failed", advisors_retry_failed},
    {"advisors:download-video", advisors_download_video},
    {"advisors:fetch-youtube-info", advisors_fetch_youtube_info},
    {"advisors:download-youtube-subtitles", advisors_download_youtube_subtitles},
    {"advisors:update-youtube-settings", advisors_update_youtube_settings},
    {"advisors:youtube-runner-status", advisors_youtube_runner_status},
    {"advisors:youtube-runner-run-now", advisors_youtube_runner_run_now},
    {"members:distill-skill", members_distill_skill},
    {"members:enqueue-distillation", members_distill_skill},
    {"members:evaluate-skill", members_evaluate_skill},
    {"members:compile-skill-package", members_compile_skill_package},
    {"advisors:inspect-member-skill", advisors_inspect_member_skill},
    {"members:preview-distillation", advisors_inspect_member_skill},
    {"members:list-distillation-candidates", advisors_inspect_member_skill},
    {"advisors:promote-member-skill-candidate", members_publish_skill_version},
    {"members:publish-skill-version", members_publish_skill_version},
    {"members:approve-distillation", members_publish_skill_version},
    {"advisors:rollback-member-skill-version", members_rollback_skill_version},
    {"members:rollback-skill-version", members_rollback_skill_version},
    {"advisors:discard-member-skill-candidate", advisors_discard_member_skill_candidate},
    {"advisors:optimize-prompt", advisors_optimize_prompt},
    {"advisors:optimize-prompt-deep", advisors_optimize_prompt_deep},
});
static_assert(kChannels.size() == 34);

}  // namespace

constinit const ChannelFamily kAdvisorsFamily{"handle_advisors_channel", kNameRules, kChannels};

}  // namespace zarvo
