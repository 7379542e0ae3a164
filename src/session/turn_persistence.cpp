// Storing a finished turn in its session, and the turn's message metadata.
#include "session/turn_persistence.h"

#include <utility>


#include "app_state/session_record_marks.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "llm_transport/turn_model_settings.h"
#include "session/chat_sessions.h"
#include "session/context_stats.h"
#include "session/history_messages.h"
#include "session/session_bundles.h"
#include "session/session_checkpoints.h"
#include "session/session_transcript_writing.h"

namespace zarvo {

std::string_view chat_generation_checkpoint_type(ChatGenerationSource source) {
  switch (source) {
    case ChatGenerationSource::ChatSend: return "chat-send";
    case ChatGenerationSource::RuntimeQuery: return "runtime-query";
    case ChatGenerationSource::SessionBridge: return "session-bridge";
    case ChatGenerationSource::AssistantDaemon: return "assistant-daemon";
    case ChatGenerationSource::TorvaneRun: return "torvane-run";
    case ChatGenerationSource::WanderBrainstorm: return "wander-brainstorm";
  }
  return "chat-send";
}

namespace {

constexpr std::string_view kNewChatTitle = "New Chat";
constexpr std::string_view kDefaultMemberName = "成员";

const Json& empty_object() {
  static const Json empty = Json::object();
  return empty;
}

// A text member that is not blank, trimmed.
std::optional<std::string> text_member(const Json& object, const char* key) {
  return json_non_empty_string(object, key);
}

// A list of normalised references; none when nothing usable is left.
template <class Normalise>
std::optional<std::vector<Json>> normalised_refs(const Json& metadata, const char* key, Normalise&& normalise) {
  const Json* list = find_member(metadata, key);
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<Json> out;
  for (const Json& element : *list) {
    if (auto ref = normalise(element)) out.push_back(std::move(*ref));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<Json> knowledge_ref(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  auto id = text_member(element, "knowledgeId");
  if (!id) return std::nullopt;
  Json ref{{"type", "knowledge"}, {"knowledgeId", *id}};
  for (const char* key :
       {"title", "sourceKind", "summary", "cover", "sourceUrl", "folderPath", "rootPath", "updatedAt"}) {
    if (auto text = text_member(element, key)) ref[key] = *text;
  }
  for (const char* key : {"tags", "fileCount", "hasTranscript"}) {
    if (const Json* value = find_member(element, key)) ref[key] = *value;
  }
  return ref;
}

// A member read through its key, or the fallback key when the first is absent.
const Json* member_or_fallback(const Json& object, const char* key, const char* fallback) {
  const Json* value = find_member(object, key);
  return value ? value : find_member(object, fallback);
}

std::optional<Json> asset_ref(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  const Json* id_value = member_or_fallback(element, "assetId", "id");
  auto id = id_value ? json_self_text(*id_value) : std::nullopt;
  if (!id) return std::nullopt;
  Json ref{{"type", "asset"}, {"assetId", *id}};
  const Json* name_value = member_or_fallback(element, "name", "title");
  if (auto name = name_value ? json_self_text(*name_value) : std::nullopt) ref["name"] = *name;
  return ref;
}

Json member_reference(const Json& actor) {
  auto optional_text = [&](const char* key) -> Json {
    const Json* value = find_member(actor, key);
    return value ? *value : Json(nullptr);
  };
  return Json{{"avatar", optional_text("avatar")},
              {"displayName", actor.at("displayName")},
              {"memberId", actor.at("memberId")},
              {"memberSkillRef", optional_text("memberSkillRef")},
              {"routeMode", "respond"},
              {"type", "member"}};
}

struct TurnMetadata {
  std::optional<Json> user;
  std::optional<Json> assistant;
};

TurnMetadata turn_metadata(const Json& session_metadata) {
  std::optional<Json> actor = session_reply_actor(session_metadata);
  auto knowledge = session_explicit_knowledge_refs(session_metadata);
  auto assets = session_explicit_asset_refs(session_metadata);
  if (!actor && !knowledge && !assets) return {};
  const Json* speaker = find_member(session_metadata, "activeSpeaker");
  Json references = Json::array();
  if (actor) references.push_back(member_reference(*actor));
  for (const auto* refs : {&knowledge, &assets}) {
    if (*refs) {
      for (const Json& ref : **refs) references.push_back(ref);
    }
  }
  Json assistant{{"activeSpeaker", speaker ? *speaker : Json(nullptr)},
                 {"explicitAssetRefs", assets ? Json(*assets) : Json::array()},
                 {"explicitKnowledgeRefs", knowledge ? Json(*knowledge) : Json::array()},
                 {"replyActor", actor ? *actor : Json(nullptr)}};
  Json user = assistant;
  user["references"] = std::move(references);
  return {std::move(user), std::move(assistant)};
}

ChatMessageRecord new_message(const std::string& session_id, const char* role, const std::string& content) {
  ChatMessageRecord message;
  message.id = timestamped_id("message");
  message.session_id = session_id;
  message.role = role;
  message.content = content;
  message.created_at = now_millis_text();
  return message;
}


// Whether the bundle already ends with this reply (the turn loop wrote it).
bool bundle_ends_with_reply(const std::vector<Json>& messages, const std::string& reply) {
  if (messages.empty() || !messages.back().is_object()) return false;
  const Json& last = messages.back();
  const Json* role = find_member(last, "role");
  const Json* content = find_member(last, "content");
  return role && role->is_string() && *role == "assistant" && content && content->is_string() && *content == reply;
}

}  // namespace

std::optional<std::string> turn_session_title(const std::string& text, ChatGenerationSource source,
                                              const std::optional<std::string>& title) {
  if (title) return title;
  if (source == ChatGenerationSource::ChatSend) return std::nullopt;
  std::string_view trimmed = trim_view(text);
  if (trimmed.empty()) return std::string(kNewChatTitle);
  return std::string(text_char_prefix(trimmed, 15));
}

std::string session_runtime_mode(const ChatSessionRecord& session) {
  const Json& metadata = session.metadata ? *session.metadata : empty_object();
  const Json* profile = find_member(metadata, "agentProfile");
  if (profile && profile->is_string() && *profile == "manuscript-editor") return "manuscript-editor";
  std::optional<std::string> context_type;
  const Json* stored = find_member(metadata, "contextType");
  if (stored && stored->is_string()) {
    context_type = stored->get<std::string>();
  } else {
    context_type = context_type_from_session_id(session.id);
  }
  if (!context_type) context_type = "chat";
  return agent_profile_for_context(context_type);
}

std::optional<Json> session_reply_actor(const Json& metadata) {
  const Json* speaker = find_member(metadata, "activeSpeaker");
  if (speaker && speaker->is_object()) {
    const Json* type = find_member(*speaker, "type");
    if (type && type->is_string() && *type == "member") {
      const Json* id_value = find_member(*speaker, "memberId");
      if (!id_value || !id_value->is_string()) id_value = find_member(*speaker, "speakerId");
      auto id = id_value ? json_self_text(*id_value) : std::nullopt;
      if (!id) return std::nullopt;
      Json actor{{"type", "member"},
                 {"memberId", *id},
                 {"displayName", text_member(*speaker, "displayName").value_or(std::string(kDefaultMemberName))}};
      if (auto avatar = text_member(*speaker, "avatar")) actor["avatar"] = *avatar;
      if (auto skill = text_member(*speaker, "memberSkillRef")) actor["memberSkillRef"] = *skill;
      return actor;
    }
  }
  const Json* mode = find_member(metadata, "memberMentionMode");
  if (!mode || !mode->is_string() || *mode != "single-turn") return std::nullopt;
  auto advisor = text_member(metadata, "advisorId");
  if (!advisor) return std::nullopt;
  Json actor{{"type", "member"},
             {"memberId", *advisor},
             {"displayName",
              text_member(metadata, "memberMentionAdvisorName").value_or(std::string(kDefaultMemberName))}};
  if (auto avatar = text_member(metadata, "memberMentionAdvisorAvatar")) actor["avatar"] = *avatar;
  if (auto skill = text_member(metadata, "memberSkillRef")) actor["memberSkillRef"] = *skill;
  return actor;
}

std::optional<std::vector<Json>> session_explicit_knowledge_refs(const Json& metadata) {
  return normalised_refs(metadata, "explicitKnowledgeRefs", knowledge_ref);
}

std::optional<std::vector<Json>> session_explicit_asset_refs(const Json& metadata) {
  return normalised_refs(metadata, "explicitAssetRefs", asset_ref);
}

Json turn_checkpoint_payload(const std::string& reply, const std::string& runtime_mode) {
  return Json{{"responsePreview", std::string(text_char_prefix(reply, 80))}, {"runtimeMode", runtime_mode}};
}

PersistedTurn persist_turn_messages(AppStore& store, const TurnToPersist& turn) {
  PersistedTurn out;
  auto& sessions = session_list_marked_by_caller<ChatSessionRecord>(store);
  FoundOrCreatedSession found = new_chat_session_record(sessions, turn.session_id, turn.title);
  ChatSessionRecord& session = sessions[found.index];
  mark_session_changed(store, session.id);
  // A session made here has no rows anywhere but in the store, as one made
  // for a turn's start (ensure_chat_session).
  if (found.created) mark_session_records_whole(store, session.id);
  out.session_id = session.id;
  std::string wanted = turn.title.value_or(std::string(kNewChatTitle));
  bool considered = found.created || session.title == kNewChatTitle || is_blank(session.title);
  if (considered && session.title != wanted) {
    session.title = wanted;
    out.title_update = SessionTitleUpdate{session.id, wanted};
  }
  session.updated_at = now_millis_text();
  out.runtime_mode = session_runtime_mode(session);
  TurnMetadata metadata = session.metadata ? turn_metadata(*session.metadata) : TurnMetadata{};
  std::string session_id = session.id;

  if (turn.store_user_message) {
    ChatMessageRecord user = new_message(session_id, "user", turn.user_content);
    if (!is_blank(turn.display_text)) user.display_content = turn.display_text;
    user.attachment = turn.attachment;
    user.metadata = metadata.user;
    append_session_row(store, std::move(user));
  }
  std::optional<Json> reply_metadata = metadata.assistant;
  if (turn.stopped) {
    if (!reply_metadata) reply_metadata = Json::object();
    (*reply_metadata)["stopped"] = true;
  }
  ChatMessageRecord reply = new_message(session_id, "assistant", turn.reply);
  reply.metadata = reply_metadata;
  append_session_row(store, std::move(reply));

  if (turn.store_user_message) {
    Json payload{{"attachment", turn.attachment ? *turn.attachment : Json(nullptr)},
                 {"displayContent", turn.display_text},
                 {"metadata", metadata.user ? *metadata.user : Json(nullptr)},
                 {"runtimeMode", out.runtime_mode}};
    append_session_transcript_record(store, session_id, "message", "user", turn.user_content, std::move(payload));
  }
  append_session_transcript_record(store, session_id, "message", "assistant", turn.reply,
                                   Json{{"metadata", reply_metadata ? *reply_metadata : Json(nullptr)},
                                        {"runtimeMode", out.runtime_mode}});
  if (!turn.stopped)
    append_session_checkpoint(store, session_id, std::string(chat_generation_checkpoint_type(turn.source)),
                              turn.summary, turn_checkpoint_payload(turn.reply, out.runtime_mode));
  archived_replies_digest(store, session_id, "auto", false);
  out.dialog = session_dialog_values(store_list<ChatMessageRecord>(std::as_const(store)), session_id);
  return out;
}

Result<PersistedTurn> persist_turn_messages_locked(AppState& state, const TurnToPersist& turn) {
  return change_store(state, [&](AppStore& store) { return persist_turn_messages(store, turn); });
}

Result<TurnResult> persist_turn_result(AppState& state, const std::string& session_id, const std::string& user_content,
                                       const std::string& display_text, const std::optional<Json>& attachment,
                                       const std::string& reply, bool store_user_message, ChatGenerationSource source,
                                       const std::string& summary, const std::optional<std::string>& title,
                                       bool stopped) {
  TurnToPersist turn{session_id,
                     turn_session_title(display_text, source, title),
                     store_user_message,
                     user_content,
                     display_text,
                     attachment,
                     reply,
                     source,
                     summary,
                     stopped};
  ZARVO_TRY_ASSIGN(PersistedTurn stored, persist_turn_messages_locked(state, turn));
  auto bundle = load_session_bundle(state.store_path, stored.session_id);
  if (!bundle.ok() || !bundle_ends_with_reply(bundle.value(), reply)) {
    // A transcript that cannot be written leaves the turn stored all the
    // same; the files catch up at the next turn.
    (void)write_session_transcript(state, stored.session_id, "chat", stored.runtime_mode, std::nullopt, stored.dialog);
  }
  return TurnResult{stored.session_id, stored.title_update};
}

}  // namespace zarvo
