// The chat session, attachment and wander channels ("sessions:", "wander:" and
// the chat session names of "chat:"); the chat turn channels belong to the
// chat family.
#include <array>

#include "commands/channel_table.h"
#include "commands/chat_sessions_wander/attachment_channels.h"
#include "commands/chat_sessions_wander/context_session_channels.h"
#include "commands/chat_sessions_wander/context_usage_channels.h"
#include "commands/chat_sessions_wander/session_channels.h"
#include "commands/chat_sessions_wander/voice_channel.h"
#include "commands/chat_sessions_wander/wander_channels.h"
#include "commands/family_routers.h"

namespace zarvo {

namespace {

constexpr auto kNameRules = std::to_array<std::string_view>({"sessions:", "wander:", "chat:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"sessions:get", sessions_get},
    {"sessions:list", sessions_list},
    {"sessions:fork", sessions_fork},
    {"sessions:resume", sessions_resume},
    {"chat:get-sessions", chat_get_sessions},
    {"chat:get-messages", chat_get_messages},
    {"wander:get-random", wander_get_random},
    {"wander:brainstorm", wander_brainstorm},
    {"chat:create-session", chat_create_session},
    {"chat:rename-session", chat_rename_session},
    {"chat:delete-session", chat_delete_session},
    {"chat:clear-messages", chat_clear_messages},
    {"wander:list-history", wander_list_history},
    {"chat:compact-context", chat_compact_context},
    {"chat:pick-attachment", chat_pick_attachment},
    {"chat:archive-session", chat_archive_session},
    {"chat:transcribe-audio", chat_transcribe_audio},
    {"wander:delete-history", wander_delete_history},
    {"chat:get-context-usage", chat_get_context_usage},
    {"chat:unarchive-session", chat_unarchive_session},
    {"sessions:get-transcript", sessions_get_transcript},
    {"wander:get-guided-items", wander_get_guided_items},
    {"chat:bind-editor-session", chat_bind_editor_session},
    {"chat:discard-attachments", chat_discard_attachments},
    {"sessions:get-tool-results", sessions_get_tool_results},
    {"chat:list-context-sessions", chat_list_context_sessions},
    {"chat:getOrCreateFileSession", chat_get_or_create_file_session},
    {"chat:create-context-session", chat_create_context_session},
    {"chat:create-path-attachment", nullptr, chat_create_path_attachment},
    {"chat:create-video-thumbnail", chat_create_video_thumbnail},
    {"chat:list-archived-sessions", chat_list_archived_sessions},
    {"chat:update-session-metadata", chat_update_session_metadata},
    {"chat:create-inline-attachment", chat_create_inline_attachment},
    {"chat:getOrCreateContextSession", chat_get_or_create_context_session},
    {"chat:create-diagnostics-session", chat_create_diagnostics_session},
});

}  // namespace

constinit const ChannelFamily kChatSessionsWanderFamily{"handle_chat_sessions_wander_channel", kNameRules, kChannels};

}  // namespace zarvo
