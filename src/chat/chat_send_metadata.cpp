// Session metadata and user message writes of a chat send.
#include "chat/chat_send_metadata.h"

#include <algorithm>

#include "advisors/member_skill_ref.h"
#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "records/advisor_record.h"
#include "records/chat_records.h"
#include "session/chat_session_context.h"
#include "session/session_checkpoints.h"
#include "skills/session_skills.h"

namespace zarvo {

namespace {

ChatSessionRecord* find_session(AppStore& store, const std::string& session_id) {
  return find_chat_session(store, session_id);
}

Json metadata_object(const ChatSessionRecord& session) {
  return session.metadata && session.metadata->is_object() ? *session.metadata : Json::object();
}

Status as_status(Result<bool> done) {
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

}  // namespace

std::optional<Json> strip_task_hint_keys(const Json& metadata) {
  if (!metadata.is_object()) return std::nullopt;
  Json out = metadata;
  bool removed = false;
  for (std::string_view key : kTaskHintKeys) removed = out.erase(std::string(key)) > 0 || removed;
  if (!removed) return std::nullopt;
  return out;
}

Result<std::vector<std::string>> apply_session_task_hints(AppState& state, const std::string& session_id,
                                                          const Json& hints) {
  std::vector<std::string> names = collect_requested_skill_names(hints);
  ZARVO_TRY_STATUS(as_status(change_store(state, [&](AppStore& store) {
    ChatSessionRecord* session = find_session(store, session_id);
    if (!session) return true;
    // The names are activated on the session's own metadata first, so the
    // hints laid over it afterwards do not pass for an older state's names.
    std::vector<std::string> active;
    if (!names.empty()) {
      active = activate_skills_in_session(*session, names, SkillActivationSource::kTaskHints, "chat.task_hints");
    }
    Json metadata = metadata_object(*session);
    if (hints.is_object()) {
      metadata["taskHints"] = hints;
      for (std::string_view key : kTaskHintKeys) {
        auto value = hints.find(std::string(key));
        if (value != hints.end()) metadata[std::string(key)] = *value;
      }
      if (auto initial = hints.find("initialContext"); initial != hints.end()) metadata["initialContext"] = *initial;
    }
    if (!names.empty()) metadata["activeSkills"] = active;
    session->metadata = std::move(metadata);
    session->updated_at = now_millis_text();
    return true;
  })));
  return names;
}

Status clear_chat_task_hints(AppState& state, const std::string& session_id) {
  return as_status(change_store(state, [&](AppStore& store) {
    ChatSessionRecord* session = find_session(store, session_id);
    if (!session || !session->metadata) return true;
    if (std::optional<Json> stripped = strip_task_hint_keys(*session->metadata)) {
      session->metadata = std::move(*stripped);
      session->updated_at = now_millis_text();
    }
    return true;
  }));
}

Status store_session_output_language(AppState& state, const Json& language, const std::string& session_id) {
  return as_status(change_store(state, [&](AppStore& store) {
    if (ChatSessionRecord* session = find_session(store, session_id)) {
      Json metadata = metadata_object(*session);
      metadata["outputLanguage"] = language;
      session->metadata = std::move(metadata);
    }
    return true;
  }));
}

Status resolve_output_language(AppState& state, const std::string& session_id, const std::optional<Json>& metadata) {
  if (!metadata || !metadata->is_object()) return ok_status();
  auto requested = metadata->find("outputLanguage");
  if (requested == metadata->end()) return ok_status();
  std::optional<std::string> code_text;
  if (requested->is_object() && requested->contains("code") && (*requested)["code"].is_string())
    code_text = (*requested)["code"].get<std::string>();
  else if (requested->is_string()) code_text = requested->get<std::string>();
  if (!code_text) return ok_status();
  std::optional<std::string> code = normalize_output_language_code(*code_text);
  if (!code) return ok_status();
  std::string source = json_non_empty_string(*requested, "source").value_or("ui");
  Json language{{"code", *code}, {"name", output_language_name(*code).value_or("")}, {"source", source}};
  return store_session_output_language(state, language, session_id);
}

Result<std::string> append_user_chat_message(AppState& state, const std::string& session_id, const std::string& message,
                                             const std::string& display_text, const std::optional<Json>& attachment,
                                             const std::optional<Json>& metadata) {
  return change_store(state, [&](AppStore& store) {
    ChatMessageRecord record;
    record.id = timestamped_id("message");
    record.session_id = session_id;
    record.role = "user";
    record.content = message;
    if (!display_text.empty()) record.display_content = display_text;
    record.attachment = attachment;
    record.metadata = metadata;
    record.created_at = now_millis_text();
    std::string id = record.id;
    append_session_row(store, std::move(record));
    if (ChatSessionRecord* session = find_session(store, session_id)) session->updated_at = now_millis_text();
    append_session_transcript_record(store, session_id, "message", "user", message,
                                     Json{{"displayContent", display_text},
                                          {"attachment", attachment.value_or(Json(nullptr))},
                                          {"metadata", metadata.value_or(Json(nullptr))}});
    return id;
  });
}

Result<std::optional<ChatMessageRecord>> last_user_message_to_retry(const AppState& state,
                                                                    const std::string& session_id,
                                                                    const std::string& message) {
  return with_store(state, [&](const AppStore& store) -> std::optional<ChatMessageRecord> {
    const ChatMessageRecord* last = nullptr;
    for (const ChatMessageRecord& stored : store_list<ChatMessageRecord>(store))
      if (stored.session_id == session_id) last = &stored;
    if (!last || last->role != "user" || last->content != message) return std::nullopt;
    return *last;
  });
}

Result<TurnMetadataRestore> apply_turn_references(AppState& state, const std::optional<std::string>& member_id,
                                                  const std::string& session_id,
                                                  const std::vector<Json>& knowledge_refs,
                                                  const std::vector<Json>& asset_refs,
                                                  const std::optional<std::string>& task_intent) {
  Result<Result<TurnMetadataRestore>> done = change_store(state, [&](AppStore& store) {
    using Out = StoreChange<Result<TurnMetadataRestore>>;
    const AdvisorRecord* advisor = nullptr;
    if (member_id) {
      for (const AdvisorRecord& candidate : store_list<AdvisorRecord>(store))
        if (candidate.id == *member_id) advisor = &candidate;
      if (!advisor) return Out{Error{"未找到 @ 成员：" + *member_id, ErrorKind::NotFound}, false};
    }
    ChatSessionRecord* session = find_session(store, session_id);
    if (!session) return Out{Error{"未找到聊天会话：" + session_id, ErrorKind::NotFound}, false};

    TurnMetadataRestore restore;
    restore.was_object = session->metadata && session->metadata->is_object();
    if (!restore.was_object) restore.earlier_whole = session->metadata;
    Json before = metadata_object(*session);
    Json metadata = before;
    auto put = [&](const std::string& key, Json value) {
      if (std::none_of(restore.keys.begin(), restore.keys.end(), [&](const auto& kept) { return kept.first == key; })) {
        auto earlier = before.find(key);
        restore.keys.emplace_back(key, earlier == before.end() ? std::nullopt : std::optional<Json>(*earlier));
      }
      metadata[key] = std::move(value);
    };
    if (advisor) {
      std::optional<std::string> skill_ref;
      if (advisor->member_skill_ref) {
        skill_ref = advisor_member_skill_ref(store, advisor->id);
        if (!skill_ref) skill_ref = *advisor->member_skill_ref;
      }
      put("advisorId", *member_id);
      put("memberMentionMode", "single-turn");
      put("memberMentionAdvisorName", advisor->name);
      put("memberMentionAdvisorAvatar", advisor->avatar);
      Json speaker{{"type", "member"},
                   {"turnMode", "speak"},
                   {"speakerId", *member_id},
                   {"memberId", *member_id},
                   {"displayName", advisor->name},
                   {"avatar", advisor->avatar},
                   {"personality", advisor->personality},
                   {"systemPrompt", advisor->system_prompt},
                   {"knowledgeScope", Json{{"type", "advisor"}, {"advisorId", *member_id}}}};
      if (skill_ref) {
        put("memberSkillRef", *skill_ref);
        put("activeSkills", Json::array({*skill_ref}));
        speaker["memberSkillRef"] = *skill_ref;
      }
      put("activeSpeaker", std::move(speaker));
    }
    if (!knowledge_refs.empty()) put("explicitKnowledgeRefs", Json(knowledge_refs));
    if (!asset_refs.empty()) put("explicitAssetRefs", Json(asset_refs));
    if (task_intent && !is_blank(*task_intent)) put("taskIntent", trim_text(*task_intent));
    session->metadata = std::move(metadata);
    return Out{std::move(restore), true};
  });
  if (!done.ok()) return std::move(done).take_error();
  return std::move(done).value();
}

Status restore_session_metadata(AppState& state, const TurnMetadataRestore& restore, const std::string& session_id) {
  return as_status(change_store(state, [&](AppStore& store) {
    ChatSessionRecord* session = find_session(store, session_id);
    if (!session) return true;
    if (!restore.was_object) {
      session->metadata = restore.earlier_whole;
      return true;
    }
    Json metadata = metadata_object(*session);
    for (const auto& [key, earlier] : restore.keys) {
      if (earlier) metadata[key] = *earlier;
      else metadata.erase(key);
    }
    session->metadata = std::move(metadata);
    return true;
  }));
}

}  // namespace zarvo
