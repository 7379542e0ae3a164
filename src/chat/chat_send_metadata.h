// What a chat send writes into its session before the turn: the task hints
// (with the skills they ask for), the answer language, the user's message,
// and, for one turn only, the member, references and task intent the send
// names (put back after the turn). Each operation is one store lock section
// ending in the store-change epilogue.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/chat_records.h"

namespace zarvo {

struct AppState;

// The hint keys copied from a send's task hints to the session's metadata and
// removed by a send without hints; "taskHints" holds the whole object.
inline constexpr std::array<std::string_view, 24> kTaskHintKeys{"taskHints",
                                                                "intent",
                                                                "platform",
                                                                "taskType",
                                                                "taskIntent",
                                                                "formatTarget",
                                                                "executionProfile",
                                                                "artifactType",
                                                                "writeTarget",
                                                                "requiredSkill",
                                                                "allowedTools",
                                                                "allowedAppCliActions",
                                                                "allowedOperateActions",
                                                                "allowedWriteTargets",
                                                                "saveSubdir",
                                                                "deferredDiscovery",
                                                                "teamEscalation",
                                                                "sourcePlatform",
                                                                "sourceNoteId",
                                                                "sourceMode",
                                                                "sourceTitle",
                                                                "sourceManuscriptPath",
                                                                "forceMultiAgent",
                                                                "forceLongRunningTask"};

// The object without the hint keys; none unless it is an object that held one.
std::optional<Json> strip_task_hint_keys(const Json& metadata);

// Stores the hints (the object under "taskHints", each hint key at the top,
// "initialContext") and activates the requested skills (source
// "chat.task_hints"), keeping the skill state the activation wrote. Answers
// the requested names.
Result<std::vector<std::string>> apply_session_task_hints(AppState& state, const std::string& session_id,
                                                          const Json& hints);
// Removes the hint keys; touches updatedAt only when one was there.
Status clear_chat_task_hints(AppState& state, const std::string& session_id);

// The request metadata's "outputLanguage" (a code text, or {code, source})
// stored as {code, name, source} when the code is supported.
Status resolve_output_language(AppState& state, const std::string& session_id, const std::optional<Json>& metadata);
Status store_session_output_language(AppState& state, const Json& language, const std::string& session_id);

// Appends the user's message (and its transcript record); answers its id.
Result<std::string> append_user_chat_message(AppState& state, const std::string& session_id, const std::string& message,
                                             const std::string& display_text, const std::optional<Json>& attachment,
                                             const std::optional<Json>& metadata);

// The session's last stored message when it is the person's and holds
// `message`: the message of a failed turn that is asked again, kept instead
// of stored a second time. None otherwise.
Result<std::optional<ChatMessageRecord>> last_user_message_to_retry(const AppState& state,
                                                                    const std::string& session_id,
                                                                    const std::string& message);

// The metadata keys written for one turn and the values they had before.
struct TurnMetadataRestore {
  // Key -> earlier value; none for a key that was absent.
  std::vector<std::pair<std::string, std::optional<Json>>> keys;
  // When the metadata was no object, the turn replaced it: the earlier value
  // (none when the session had no metadata) is put back whole.
  bool was_object = false;
  std::optional<Json> earlier_whole;
};

// Writes the member (active speaker, member skill), the explicit references
// and the task intent into the session's metadata for this turn.
// "未找到 @ 成员：<id>" / "未找到聊天会话：<id>" (not found) when either is unknown.
Result<TurnMetadataRestore> apply_turn_references(AppState& state, const std::optional<std::string>& member_id,
                                                  const std::string& session_id,
                                                  const std::vector<Json>& knowledge_refs,
                                                  const std::vector<Json>& asset_refs,
                                                  const std::optional<std::string>& task_intent);
// Puts back only the keys apply_turn_references wrote, so other keys changed
// meanwhile survive.
Status restore_session_metadata(AppState& state, const TurnMetadataRestore& restore, const std::string& session_id);

}  // namespace zarvo
