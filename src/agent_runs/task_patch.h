// A patch of one runtime task: its status and stamps, owner session, current
// node, last error and metadata, with the one trace entry each patch of an
// existing task appends. Runs while the caller holds the store lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct AppStore;

struct TaskPatch {
  std::string task_id;
  std::optional<std::string> status;
  std::optional<Json> owner_session_id;  // a text sets it, any other value clears it
  std::optional<std::string> current_node;
  std::optional<Json> last_error;  // a text sets it, any other value clears it
  std::optional<Json> metadata_patch;
  std::optional<std::string> phase;
  std::optional<std::string> status_text;
  std::optional<std::string> trace_event;
  std::optional<Json> trace_payload;
  std::vector<std::string> metadata_patch_keys;
  Json metadata_patch_view = Json::object();
  bool has_metadata_patch = false;
};

// The 24 keys of a metadata object a trace keeps (those present, unchanged),
// plus "assetCount" for an "assets" array; {} for a value that is no object.
Json summarize_metadata_patch(const Json& metadata);

// An object patch sets its keys one level deep (a target that is no object
// starts empty); any other patch replaces the target. A target marked
// "startedByLocalProgram" keeps the mark (another patch stands under
// "payload").
void merge_metadata_patch(Json& target, const Json& patch);

// The trace event wanted, else for product_generation the phase, the final
// status or "updated" under "product_generation.", else "patched".
std::string runtime_task_patch_event_type(const std::string& task_type, const std::optional<std::string>& status,
                                          const std::optional<std::string>& phase,
                                          const std::optional<std::string>& trace_event);

// The patch as "tasks:patch" reads it from its payload; `task_id` may be
// empty (the caller refuses that).
TaskPatch task_patch_from_payload(const Json& payload);

struct TaskPatchResult {
  Json task;  // null when no task has the id
  bool missing = false;
};
TaskPatchResult patch_runtime_task(AppStore& store, const TaskPatch& patch);

}  // namespace zarvo
