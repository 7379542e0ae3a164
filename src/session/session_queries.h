// Reading a session's runtime records back: the session family (a session and
// its direct children), the three list queries that answer the runtime and
// session channels, and the route checkpoints of a runtime query. The caller
// holds the store lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"

namespace zarvo {

struct AppStore;

// The id itself first, then (only when asked) the ids of the sessions whose
// metadata "parentSessionId" is that id, in store order; one level only.
std::vector<std::string> session_family_ids(const std::vector<ChatSessionRecord>& sessions,
                                            const std::string& session_id, bool include_child_sessions);

// The family's records as a JSON array, stably sorted by createdAt; a limit
// that is neither 0 nor at least the count keeps only the newest `limit`.
Json list_session_transcript_records(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                                     std::optional<uint64_t> limit);
// As above; with a runtime id only checkpoints carrying exactly that id.
Json list_session_checkpoints(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                              const std::optional<std::string>& runtime_id, std::optional<uint64_t> limit);
Json list_session_tool_results(const AppStore& store, const std::string& session_id, bool include_child_sessions,
                               const std::optional<std::string>& runtime_id, std::optional<uint64_t> limit);

// One checkpoint as a runtime query announces it.
struct RuntimeCheckpointEntry {
  std::string checkpoint_type;
  std::string summary;
  Json payload;

  bool operator==(const RuntimeCheckpointEntry&) const = default;
};

// "runtime.route" (a blank summary reads "runtime route"), then
// "runtime.orchestration" when an orchestration value is given.
std::vector<RuntimeCheckpointEntry> runtime_query_checkpoint_entries(const std::string& route_summary,
                                                                     const Json& route,
                                                                     const std::optional<Json>& orchestration);
// Stores those entries as checkpoints of the session.
void append_route_checkpoint(AppStore& store, const std::string& session_id, const std::string& summary,
                             const Json& route, const std::optional<Json>& orchestration);

}  // namespace zarvo
