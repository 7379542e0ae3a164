// The session bridge's row and detail of a chat session.
#include "session/session_bridge_views.h"

#include <utility>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/time_texts.h"
#include "records/runtime_records.h"
#include "agent_runs/owned_tasks.h"
#include "session/session_queries.h"
#include "session/session_summaries.h"

namespace zarvo {

namespace {

// Times as the bridge shows them: decimal integers only, 0 for anything else.
int64_t row_time(const std::string& text) { return parse_signed_decimal(text).value_or(0); }

Json bridge_row(const SessionSummary& summary, int64_t owned_tasks, int64_t background_tasks) {
  return Json{{"id", summary.chat_session.id},
              {"title", summary.chat_session.title},
              {"updatedAt", row_time(summary.chat_session.updated_at)},
              {"createdAt", row_time(summary.chat_session.created_at)},
              {"contextType", summary.context ? summary.context->context_type : std::string("chat")},
              {"runtimeMode", summary.runtime_mode},
              {"provider", summary.provider ? Json(*summary.provider) : Json(nullptr)},
              {"model", summary.model ? Json(*summary.model) : Json(nullptr)},
              {"isBackgroundSession", true},
              {"ownerTaskCount", owned_tasks},
              {"backgroundTaskCount", background_tasks}};
}

}  // namespace

Json bridge_session_entry(const AppStore& store, const ChatSessionRecord& session,
                          const std::optional<SessionTranscriptFileMeta>& meta) {
  SessionSummary summary = build_session_summary(store, session, meta);
  const Json owned = session_owned_tasks_json(store_list<RuntimeTask>(store), session.id);
  return bridge_row(summary, static_cast<int64_t>(owned.size()), 0);
}

Json bridge_session_detail(const AppStore& store, const std::string& session_id,
                           const std::vector<Json>& background_tasks,
                           const std::optional<SessionTranscriptFileMeta>& meta) {
  auto parts = session_summary_parts(store, session_id, meta, std::nullopt);
  if (!parts) return nullptr;
  Json tasks = session_owned_tasks_json(store_list<RuntimeTask>(store), session_id);
  Json row =
      bridge_row(parts->session, static_cast<int64_t>(tasks.size()), static_cast<int64_t>(background_tasks.size()));
  const ChatSessionRecord* session = find_chat_session(std::as_const(store), session_id);
  row["metadata"] = session && session->metadata ? *session->metadata : Json(nullptr);
  return Json{{"session", std::move(row)},
              {"snapshot", record_to_value(*parts)},
              {"transcript", list_session_transcript_records(store, session_id, false, std::nullopt)},
              {"checkpoints", list_session_checkpoints(store, session_id, false, std::nullopt, std::nullopt)},
              {"toolResults", list_session_tool_results(store, session_id, false, std::nullopt, std::nullopt)},
              {"tasks", std::move(tasks)},
              {"backgroundTasks", background_tasks},
              {"permissionRequests", Json::array()}};
}

}  // namespace zarvo
