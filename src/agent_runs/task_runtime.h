// Runtime tasks in the store: creation with the standard plan graph, the
// trace, artifact and checkpoint entries every runtime step appends, node
// status stamps, listing, reading, cancelling and setting a task running.
// The functions that take the store run while the caller holds its lock;
// none of them locks, waits or saves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

struct AppStore;

inline constexpr std::string_view kResumedPlanSummary = "route and execution plan resumed";

RuntimeNode new_runtime_node(std::string id, std::string type, std::string title);

// The route as its JSON value (an object of its twelve keys).
Json intent_route_value_or_empty(const IntentRoute& route);

// A task not yet stored: id "task-…", the route's intent and role, node
// "plan" current, the 4-node graph (7 with spawn_agents, handoff and review
// for a multi-agent or long-running route) and the route checkpoint.
RuntimeTask build_task_graph(std::string task_type, std::string status, std::string runtime_mode,
                             std::optional<std::string> owner_session_id, std::optional<std::string> goal,
                             const IntentRoute& route, Json metadata);

// Builds the task, appends its "created" trace entry, then the task; answers
// a copy.
RuntimeTask create_runtime_task(AppStore& store, std::string task_type, std::string status, std::string runtime_mode,
                                std::optional<std::string> owner_session_id, std::optional<std::string> goal,
                                const IntentRoute& route, Json metadata);

// The first node with this id takes the status; "running" stamps startedAt
// once, "completed"/"failed"/"skipped" stamp completedAt every time. A given
// summary or error replaces the old one.
void set_task_node_status(std::vector<RuntimeNode>& graph, const std::string& node_id, const std::string& status,
                          const std::optional<std::string>& summary, const std::optional<std::string>& error);

// The ordered role ids for a value carrying a route's keys, by its trimmed
// "intent"; other intents run the trimmed "recommendedRole" alone, else
// "planner".
std::vector<std::string> recommended_role_for_intent(const Json& route);

RuntimeTrace new_task_event(std::string task_id, std::string event_type, std::optional<std::string> runtime_id,
                            std::optional<std::string> parent_runtime_id, std::optional<std::string> source_task_id,
                            std::optional<std::string> node_id, Json payload);
RuntimeArtifact new_task_artifact(std::string type, std::string label, std::optional<std::string> path, Json metadata,
                                  Json payload);
RuntimeCheckpoint new_task_checkpoint(std::string type, std::string node_id, std::string summary, Json payload);

// Status "running" at node "plan", startedAt once, the plan node running with
// the summary. No trace entry.
void mark_task_running(RuntimeTask& task, const std::string& summary);

bool is_final_task_status(std::string_view status);
// False for an unknown id; true and unchanged for a final task; else the task
// is "cancelled" with updatedAt and completedAt now.
bool cancel_runtime_task(AppStore& store, const std::string& task_id);

RuntimeTask* find_runtime_task(AppStore& store, const std::string& task_id);
// The first task with the id as its JSON value, or null.
Json runtime_task_value(const AppStore& store, const std::string& task_id);

// The task's trace entries (and its direct children's), oldest first; a
// limit of 1 or more keeps the newest that many.
Json collect_task_traces(const AppStore& store, const std::string& task_id, bool include_children,
                         std::optional<uint64_t> limit);

// What "tasks:list" filters by; an unset filter passes every task.
struct RuntimeTaskFilter {
  std::optional<std::string> task_type;
  std::optional<std::string> status;
  std::optional<std::string> owner_session_id;
  std::optional<std::string> runtime_mode;
  std::optional<std::string> source_surface;
  std::optional<std::string> content_type;
  std::optional<std::string> product_id;
  std::optional<std::string> space_id;
  uint64_t limit = 100;
};

// The tasks by updatedAt, newest first (stable), that pass every filter, at
// most `limit`. A product_generation listing without a space filter keeps
// to the store's active space.
Json list_runtime_tasks(const AppStore& store, RuntimeTaskFilter filter);

// The first of the keys holding a non-blank text, trimmed; none for metadata
// that is absent or no object.
std::optional<std::string> first_metadata_text(const Json& metadata, std::initializer_list<std::string_view> keys);
// "productId", else "productBinding"."productId".
std::optional<std::string> task_metadata_product_id(const Json& metadata);

}  // namespace zarvo
