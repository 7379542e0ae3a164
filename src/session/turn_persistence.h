// Storing a finished generation in its chat session: the user message and the
// reply with who answered and what the user pointed at, the title and update
// time of the session, a transcript record per message and one checkpoint for
// the turn, the automatic compaction check, and afterwards the transcript
// file and bundle.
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
struct AppStore;

// What started a generation; it names the turn's checkpoint type.
enum class ChatGenerationSource {
  ChatSend,
  RuntimeQuery,
  SessionBridge,
  AssistantDaemon,
  TorvaneRun,
  WanderBrainstorm
};

std::string_view chat_generation_checkpoint_type(ChatGenerationSource source);

// A session title change made by a turn.
struct SessionTitleUpdate {
  std::string session_id;
  std::string title;

  bool operator==(const SessionTitleUpdate&) const = default;
};

// One turn for the store, and what storing it hands back.
struct TurnToPersist {
  std::string session_id;
  std::optional<std::string> title;
  bool store_user_message = true;
  std::string user_content;
  std::string display_text;
  std::optional<Json> attachment;
  std::string reply;
  ChatGenerationSource source = ChatGenerationSource::ChatSend;
  std::string summary;
  // The user stopped the turn: `reply` is the part the window was shown. It
  // is stored marked {"stopped": true} in its metadata, without the turn's
  // checkpoint.
  bool stopped = false;
};

struct PersistedTurn {
  std::string session_id;
  std::optional<SessionTitleUpdate> title_update;
  std::string runtime_mode;
  // The session's dialog as message values, oldest first.
  std::vector<Json> dialog;
};

struct TurnResult {
  std::string session_id;
  std::optional<SessionTitleUpdate> title_update;
};

// The store part; the caller holds the store lock. Never fails.
PersistedTurn persist_turn_messages(AppStore& store, const TurnToPersist& turn);
// persist_turn_messages under the store lock, then the pruning and the save.
Result<PersistedTurn> persist_turn_messages_locked(AppState& state, const TurnToPersist& turn);
// The title a turn applies: the given one, else for other sources than a
// chat send the first 15 characters of the trimmed text ("New Chat" when
// blank); none for a chat send without one.
std::optional<std::string> turn_session_title(const std::string& text, ChatGenerationSource source,
                                              const std::optional<std::string>& title);
// The whole turn: title, store, then transcript and bundle outside the lock.
Result<TurnResult> persist_turn_result(AppState& state, const std::string& session_id, const std::string& user_content,
                                       const std::string& display_text, const std::optional<Json>& attachment,
                                       const std::string& reply, bool store_user_message, ChatGenerationSource source,
                                       const std::string& summary, const std::optional<std::string>& title,
                                       bool stopped = false);

// The agent profile the session runs under ("manuscript-editor", "team", …).
std::string session_runtime_mode(const ChatSessionRecord& session);
// The member answering this turn, from the session metadata.
std::optional<Json> session_reply_actor(const Json& metadata);
// The normalised references; none when nothing usable is listed.
std::optional<std::vector<Json>> session_explicit_knowledge_refs(const Json& metadata);
std::optional<std::vector<Json>> session_explicit_asset_refs(const Json& metadata);
// {"responsePreview": first 80 characters of the reply, "runtimeMode"}.
Json turn_checkpoint_payload(const std::string& reply, const std::string& runtime_mode);

}  // namespace zarvo
