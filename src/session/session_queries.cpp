// The session family, the runtime record listings and route checkpoints.
#include "session/session_queries.h"

#include <algorithm>
#include <utility>

#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "records/session_runtime_records.h"
#include "session/session_checkpoints.h"

namespace zarvo {

std::vector<std::string> session_family_ids(const std::vector<ChatSessionRecord>& sessions,
                                            const std::string& session_id, bool include_child_sessions) {
  std::vector<std::string> ids{session_id};
  if (!include_child_sessions) return ids;
  for (const ChatSessionRecord& session : sessions) {
    if (!session.metadata || !session.metadata->is_object()) continue;
    auto parent = session.metadata->find("parentSessionId");
    if (parent != session.metadata->end() && parent->is_string() && parent->get_ref<const std::string&>() == session_id)
      ids.push_back(session.id);
  }
  return ids;
}

namespace {

bool in_family(const std::vector<std::string>& family, const std::string& session_id) {
  return std::find(family.begin(), family.end(), session_id) != family.end();
}

// Selection, stable order by createdAt, the newest `limit`, as JSON.
template <class R, class Keep>
Json list_family_records(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                         std::optional<uint64_t> limit, Keep&& keep) {
  std::vector<std::string> family =
      session_family_ids(store_list<ChatSessionRecord>(std::as_const(store)), session_id, include_child_sessions);
  std::vector<const R*> selected;
  for (const R& record : store_list<R>(store)) {
    if (in_family(family, record.session_id) && keep(record)) selected.push_back(&record);
  }
  std::stable_sort(selected.begin(), selected.end(),
                   [](const R* a, const R* b) { return a->created_at < b->created_at; });
  size_t first = 0;
  if (limit && *limit != 0 && *limit < selected.size()) first = selected.size() - static_cast<size_t>(*limit);
  Json out = Json::array();
  for (size_t i = first; i < selected.size(); ++i) out.push_back(record_to_value(*selected[i]));
  return out;
}

template <class R>
auto runtime_filter(const std::optional<std::string>& runtime_id) {
  return [&runtime_id](const R& record) { return !runtime_id || record.runtime_id == runtime_id; };
}

}  // namespace

Json list_session_transcript_records(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                                     std::optional<uint64_t> limit) {
  return list_family_records<SessionTranscriptRecord>(store, session_id, include_child_sessions, limit,
                                                      [](const SessionTranscriptRecord&) { return true; });
}

Json list_session_checkpoints(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                              const std::optional<std::string>& runtime_id, std::optional<uint64_t> limit) {
  return list_family_records<SessionCheckpointRecord>(store, session_id, include_child_sessions, limit,
                                                      runtime_filter<SessionCheckpointRecord>(runtime_id));
}

Json list_session_tool_results(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                               const std::optional<std::string>& runtime_id, std::optional<uint64_t> limit) {
  return list_family_records<SessionToolResultRecord>(store, session_id, include_child_sessions, limit,
                                                      runtime_filter<SessionToolResultRecord>(runtime_id));
}

std::vector<RuntimeCheckpointEntry> runtime_query_checkpoint_entries(const std::string& route_summary,
                                                                     const Json& route,
                                                                     const std::optional<Json>& orchestration) {
  std::vector<RuntimeCheckpointEntry> entries;
  entries.push_back({"runtime.route", is_blank(route_summary) ? std::string("runtime route") : route_summary, route});
  if (orchestration) entries.push_back({"runtime.orchestration", "subagent orchestration completed", *orchestration});
  return entries;
}

void append_route_checkpoint(AppStore& store, const std::string& session_id, const std::string& summary,
                             const Json& route, const std::optional<Json>& orchestration) {
  for (RuntimeCheckpointEntry& entry : runtime_query_checkpoint_entries(summary, route, orchestration))
    append_session_checkpoint(store, session_id, entry.checkpoint_type, std::move(entry.summary),
                              std::move(entry.payload));
}

}  // namespace zarvo
