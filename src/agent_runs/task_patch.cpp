// Patching a runtime task and the trace entry that records the patch.
#include "agent_runs/task_patch.h"

#include <algorithm>
#include <array>

#include "app_state/store_lists.h"
#include "core/local_program_work.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {
namespace {

constexpr auto kSummaryKeys = std::to_array<std::string_view>(
    {"sourceSurface", "contentType",   "title",       "subtitle",       "productId",       "productName",
     "platform",      "platformLabel", "market",      "locale",         "count",           "phase",
     "statusText",    "jobId",         "mediaJobIds", "agentSessionId", "assetGroupId",    "assetPaths",
     "skillName",     "runtimeMode",   "requestId",   "activeSpaceId",  "activeSpaceName", "errorText"});

std::optional<std::string> text_of(const std::optional<Json>& value) {
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

// A given text sets the field untrimmed; any other given value clears it.
void set_or_clear(std::optional<std::string>& field, const std::optional<Json>& value) {
  if (!value) return;
  field = text_of(value);
}

}  // namespace

Json summarize_metadata_patch(const Json& metadata) {
  Json out = Json::object();
  if (!metadata.is_object()) return out;
  for (std::string_view key : kSummaryKeys)
    if (const Json* value = find_member(metadata, key)) out[std::string(key)] = *value;
  const Json* assets = find_member(metadata, "assets");
  if (assets && assets->is_array()) out["assetCount"] = assets->size();
  return out;
}

void merge_metadata_patch(Json& target, const Json& patch) {
  // That a local program started the task is the task's own: no patch
  // takes the mark away (a resume reads it).
  const bool local_program = json_bool_member(target, kStartedByLocalProgram) == true;
  if (!patch.is_object()) {
    target = local_program ? Json{{"payload", patch}} : patch;
  } else {
    if (!target.is_object()) target = Json::object();
    for (auto it = patch.begin(); it != patch.end(); ++it) target[it.key()] = it.value();
  }
  if (local_program) target[kStartedByLocalProgram] = true;
}

std::string runtime_task_patch_event_type(const std::string& task_type, const std::optional<std::string>& status,
                                          const std::optional<std::string>& phase,
                                          const std::optional<std::string>& trace_event) {
  if (trace_event) return *trace_event;
  if (task_type != "product_generation") return "patched";
  if (phase) return "product_generation.phase." + *phase;
  if (status && is_final_task_status(*status)) return "product_generation.status." + *status;
  return "product_generation.updated";
}

TaskPatch task_patch_from_payload(const Json& payload) {
  TaskPatch patch;
  if (!payload.is_object()) return patch;
  patch.task_id = json_non_empty_string(payload, "taskId").value_or("");
  patch.status = json_non_empty_string(payload, "status");
  patch.current_node = json_non_empty_string(payload, "currentNode");
  patch.trace_event = json_non_empty_string(payload, "traceEvent");
  auto value_of = [&](std::string_view key) -> std::optional<Json> {
    if (const Json* value = find_member(payload, key)) return *value;
    return std::nullopt;
  };
  patch.owner_session_id = value_of("ownerSessionId");
  patch.last_error = value_of("lastError");
  patch.trace_payload = value_of("tracePayload");
  patch.metadata_patch = value_of("metadataPatch");
  if (!patch.metadata_patch) patch.metadata_patch = value_of("metadata");
  patch.has_metadata_patch = patch.metadata_patch.has_value();
  if (patch.metadata_patch && patch.metadata_patch->is_object()) {
    const Json& meta = *patch.metadata_patch;
    patch.phase = first_metadata_text(meta, {"phase"});
    patch.status_text = first_metadata_text(meta, {"statusText"});
    for (auto it = meta.begin(); it != meta.end(); ++it) patch.metadata_patch_keys.push_back(it.key());
    std::sort(patch.metadata_patch_keys.begin(), patch.metadata_patch_keys.end());
    patch.metadata_patch_view = summarize_metadata_patch(meta);
  }
  return patch;
}

TaskPatchResult patch_runtime_task(AppStore& store, const TaskPatch& patch) {
  RuntimeTask* task = find_runtime_task(store, patch.task_id);
  if (!task) return {Json(nullptr), true};
  const int64_t now = std::max<int64_t>(now_millis(), 0);
  if (patch.status) {
    task->status = *patch.status;
    if (*patch.status == "running") {
      if (!task->started_at) task->started_at = now;
      task->completed_at.reset();
    } else if (*patch.status == "failed" || *patch.status == "completed" || *patch.status == "cancelled" ||
               *patch.status == "dead_lettered") {
      if (!task->completed_at) task->completed_at = now;
    }
  }
  set_or_clear(task->owner_session_id, patch.owner_session_id);
  if (patch.current_node) task->current_node = patch.current_node;
  set_or_clear(task->last_error, patch.last_error);
  if (patch.metadata_patch) merge_metadata_patch(task->metadata, *patch.metadata_patch);
  task->updated_at = now;
  Json payload = {{"status", text_or_null(patch.status)},
                  {"taskStatus", task->status},
                  {"phase", text_or_null(patch.phase)},
                  {"statusText", text_or_null(patch.status_text)},
                  {"currentNode", text_or_null(task->current_node)},
                  {"ownerSessionId", text_or_null(text_of(patch.owner_session_id))},
                  {"lastError", text_or_null(text_of(patch.last_error))},
                  {"metadataPatchKeys", patch.metadata_patch_keys},
                  {"metadataPatch", patch.metadata_patch_view},
                  {"details", patch.trace_payload.value_or(Json(nullptr))},
                  {"hasMetadataPatch", patch.has_metadata_patch}};
  const std::string event =
      runtime_task_patch_event_type(task->task_type, patch.status, patch.phase, patch.trace_event);
  std::string task_id = task->id;
  Json value = record_to_value(*task);
  store_list<RuntimeTrace>(store).push_back(new_task_event(std::move(task_id), event, std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt, std::move(payload)));
  return {std::move(value), false};
}

}  // namespace zarvo
