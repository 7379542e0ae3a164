// The chat attachment channels: a file picked in the dialog, a path the page
// knows (a dropped file), data the page read (a pasted image), a video's
// preview image, and letting go of attachments before sending.
#pragma once

#include <string_view>

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The answer to the agent's command tool on the channels that take a path,
// data or a dialog: only a person adds attachments.
inline constexpr std::string_view kAttachmentUserOnly = "附件只能由用户在对话界面添加";

Result<Json> chat_pick_attachment(AppState& state, const Json& payload);
// A caller outside the window attaches only a file of the workspace.
Result<Json> chat_create_path_attachment(AppState& state, const Json& payload,
                                         ChannelCaller caller = ChannelCaller::Window);
Result<Json> chat_create_inline_attachment(AppState& state, const Json& payload);
Result<Json> chat_create_video_thumbnail(AppState& state, const Json& payload);
Result<Json> chat_discard_attachments(AppState& state, const Json& payload);

}  // namespace zarvo
