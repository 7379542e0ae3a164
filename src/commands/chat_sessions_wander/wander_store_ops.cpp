// Wander store operations.
#include "commands/chat_sessions_wander/wander_store_ops.h"

#include <algorithm>
#include <utility>

#include "app_state/app_store.h"
#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "records/chat_records.h"
#include "commands/chat_sessions_wander/wander_material_cards.h"
#include "helpers/flatten_newlines.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "knowledge/source_shown_name.h"
#include "records/document_source_record.h"
#include "session/chat_sessions.h"
#include "session/session_checkpoints.h"
#include "skills/session_skills.h"
#include "skills/skill_context.h"
#include "records/knowledge_records.h"
#include "wander/wander_checks.h"
#include "wander/wander_history.h"
#include "wander/wander_picks.h"
#include "records/wander_record.h"

namespace zarvo {

Result<Json> store_list_wander_history(AppState& state) {
  return change_store(state, [](AppStore& store) {
    auto& history = store_list<WanderHistoryRecord>(store);
    bool rebuilt = false;
    if (!wander_history_rebuilt(store)) {
      if (history.empty()) history = rebuild_legacy_wander_history(store);
      Json& settings = store_settings(store);
      if (!settings.is_object()) settings = Json::object();
      settings[kWanderHistoryRebuiltKey] = true;
      rebuilt = true;
    }
    Json out = Json::array();
    for (const auto& r : wander_history_newest_first(history)) out.push_back(record_to_ordered_value(r));
    return StoreChange<Json>{std::move(out), rebuilt};
  });
}

Result<Json> store_delete_wander_history(AppState& state, const std::string& id) {
  return change_store(state, [&](AppStore& store) {
    auto& history = store_list<WanderHistoryRecord>(store);
    size_t before = history.size();
    std::erase_if(history, [&](const WanderHistoryRecord& r) { return r.id == id; });
    return StoreChange<Json>{Json{{"success", true}}, history.size() != before};
  });
}

Result<WanderRandomInputs> store_wander_random_inputs(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    WanderRandomInputs in;
    in.recent = recent_wander_item_ids(store, 5);
    in.candidates = wander_material_candidates(store);
    return in;
  });
}

Result<WanderRandomInputs> store_wander_random_pick(const AppState& state, size_t& candidate_count) {
  return with_store(state, [&](const AppStore& store) {
    WanderRandomInputs in;
    in.recent = recent_wander_item_ids(store, 5);
    const auto& notes = store_list<KnowledgeNoteRecord>(store);
    const auto& videos = store_list<YoutubeVideoRecord>(store);
    const auto& sources = store_list<DocumentKnowledgeSourceRecord>(store);
    std::vector<std::string_view> ids;
    ids.reserve(notes.size() + videos.size() + sources.size());
    for (const auto& n : notes) ids.push_back(n.id);
    for (const auto& v : videos) ids.push_back(v.id);
    for (const auto& s : sources) ids.push_back(s.id);
    candidate_count = ids.size();
    for (size_t i : pick_random_wander_positions(ids, in.recent)) {
      if (i < notes.size()) in.candidates.push_back(material_exploration_prompt(notes[i]));
      else if (i < notes.size() + videos.size())
        in.candidates.push_back(video_material_exploration_prompt(videos[i - notes.size()]));
      else {
        const DocumentKnowledgeSourceRecord& source = sources[i - notes.size() - videos.size()];
        in.candidates.push_back(
            document_source_exploration_prompt(source, shown_source_name(store.spaces, source.name)));
      }
    }
    return in;
  });
}

Status prepare_wander_session(AppState& state, const std::string& session_id, const std::string& request_id,
                              const std::string& material_text, const std::string& bundle_text) {
  auto done = change_store(state, [&](AppStore& store) {
    auto& sessions = session_rows_for_change<ChatSessionRecord>(store, session_id);
    FoundOrCreatedSession found = new_chat_session_record(sessions, session_id, std::string("Wander Deep Think"));
    if (found.created) mark_session_records_whole(store, session_id);
    // Only the wander skills the catalog holds are recorded as in force.
    std::vector<std::string> skills;
    for (const char* name : {"wander-synthesis", "xhs-title"})
      if (find_skill_entry(store_list<SkillRecord>(std::as_const(store)), name)) skills.push_back(name);
    Json metadata{{"contextId", "wander:" + request_id},
                  {"contextType", "wander"},
                  {"contextContent", material_text},
                  {"isContextBound", true},
                  {"allowedTools", Json::array({"resource"})},
                  {"wanderMaterialBundleChars", text_char_count(bundle_text)}};
    ChatSessionRecord& session = sessions[found.index];
    if (skills.empty()) {
      session.metadata = std::move(metadata);
    } else {
      metadata["requiredSkill"] = skills;
      session.metadata = activate_session_skills(metadata, skills, SkillActivationSource::kContextDefault,
                                                 "wander-brainstorm-default");
    }
    session.updated_at = now_millis_text();
    return true;
  });
  if (!done.ok()) return Error{done.error()};
  return {};
}

namespace {

// A run's request (shown as the brainstorm it asked for) and its answer, as
// the session's two messages and its transcript's.
void append_wander_messages(AppStore& store, const std::string& session_id, const std::string& user_message,
                            const std::string& user_display, const std::string& assistant_message) {
  auto& messages = session_rows_for_change<ChatMessageRecord>(store, session_id);
  for (const auto& [role, text] : {std::pair{"user", &user_message}, std::pair{"assistant", &assistant_message}}) {
    ChatMessageRecord m;
    m.id = make_id("message");
    m.session_id = session_id;
    m.role = role;
    m.content = *text;
    if (text == &user_message && !user_display.empty()) m.display_content = user_display;
    m.created_at = now_millis_text();
    messages.push_back(std::move(m));
  }
  append_session_transcript_record(store, session_id, "message", "user", user_message, Json{{"source", "wander"}});
  append_session_transcript_record(store, session_id, "message", "assistant", assistant_message,
                                   Json{{"source", "wander"}});
}

}  // namespace

Status record_wander_validation_failure(AppState& state, const std::string& session_id, const std::string& feedback,
                                        const Json& issues, const Json& reply, const std::string& reply_text,
                                        const std::string& user_message, const std::string& user_display) {
  auto done = change_store(state, [&](AppStore& store) {
    // The session shows what was asked and why the run kept nothing.
    // Its reasons follow the lead, one sentence each.
    const std::string reasons = wander_reasons(issues);
    append_wander_messages(store, session_id, user_message, user_display,
                           kWanderKeptNothingLead + (reasons.empty() ? feedback : reasons));
    auto& sessions = session_rows_for_change<ChatSessionRecord>(store, session_id);
    for (auto& session : sessions) {
      if (session.id != session_id) continue;
      Json metadata = session.metadata && session.metadata->is_object() ? *session.metadata : Json::object();
      metadata["wanderLastValidationFailure"] =
          Json{{"error", feedback}, {"validationIssues", issues}, {"result", reply}};
      session.metadata = std::move(metadata);
      session.updated_at = now_millis_text();
      break;
    }
    append_session_checkpoint(store, session_id, "wander-validation-failed", "Wander validation failed",
                              Json{{"validationIssues", issues},
                                   {"responsePreview", flatten_newlines(reply_text, 220)}});
    return true;
  });
  if (!done.ok()) return Error{done.error()};
  return {};
}

Status record_wander_brainstorm(AppState& state, const WanderBrainstormRecord& r) {
  auto done = change_store(state, [&](AppStore& store) {
    append_wander_messages(store, r.session_id, r.user_message, r.user_display, r.assistant_message);
    append_session_checkpoint(store, r.session_id, "wander-brainstorm", "Wander brainstorm completed",
                              Json{{"responsePreview", flatten_newlines(r.result_text, 160)}});
    WanderHistoryRecord h;
    h.id = r.history_id;
    h.items = json_compact_text(r.items);
    h.result = r.result_text;
    h.created_at = now_millis();
    store_list<WanderHistoryRecord>(store).push_back(std::move(h));
    return true;
  });
  if (!done.ok()) return Error{done.error()};
  return {};
}

Result<std::string> next_wander_history_id(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    const auto& history = store_list<WanderHistoryRecord>(store);
    int64_t ms = now_millis();
    auto taken = [&](int64_t at) {
      std::string id = "wander-" + std::to_string(at);
      return std::any_of(history.begin(), history.end(), [&](const WanderHistoryRecord& r) { return r.id == id; });
    };
    while (taken(ms)) ++ms;
    return "wander-" + std::to_string(ms);
  });
}

}  // namespace zarvo
