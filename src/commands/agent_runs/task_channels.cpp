// The runtime task channel bodies.
#include "commands/agent_runs/task_channels.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_undo.h"
#include "commands/agent_runs/task_resume.h"
#include "core/local_program_work.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "llm_transport/intent_routing.h"
#include "logging/host_log.h"
#include "records/space_record.h"
#include "agent_runs/task_patch.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {
namespace {

std::optional<std::string> text(const Json& payload, std::initializer_list<std::string_view> keys) {
  return payload.is_object() ? first_payload_text(payload, keys) : std::nullopt;
}

std::string task_id_of(const Json& payload) { return text(payload, {"taskId"}).value_or(""); }

std::optional<Json> value_of(const Json& payload, std::string_view key) {
  if (const Json* value = find_member(payload, key)) return *value;
  return std::nullopt;
}

// A JSON integer of at least `minimum`.
std::optional<uint64_t> integer_at_least(const Json& payload, std::string_view key, int64_t minimum) {
  const Json* value = find_member(payload, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned())
    return value->get<uint64_t>() >= static_cast<uint64_t>(minimum) ? std::optional<uint64_t>(value->get<uint64_t>())
                                                                    : std::nullopt;
  int64_t n = value->get<int64_t>();
  return n >= minimum ? std::optional<uint64_t>(static_cast<uint64_t>(n)) : std::nullopt;
}

std::string dash_or(const std::optional<std::string>& value) { return value ? *value : "-"; }

std::string millis_label(unsigned __int128 start) { return std::to_string(static_cast<uint64_t>(start)); }

// Where a product generation task is created: the store's active space and
// its name (the id when no space has it).
std::pair<std::string, std::string> active_space_of(const AppStore& store) {
  std::string id = store_active_space_id(store);
  for (const SpaceRecord& space : store_list<SpaceRecord>(store))
    if (space.id == id) return {id, space.name};
  return {id, id};
}

}  // namespace

void emit_runtime_task_changed(const AppState& app, const Json& task) {
  auto id = json_non_empty_string(task, "id");
  if (!id) return;
  const Json* metadata_member = find_member(task, "metadata");
  const Json metadata = metadata_member ? *metadata_member : Json(nullptr);
  auto node = json_non_empty_string(task, "currentNode");
  if (!node) node = first_metadata_text(metadata, {"phase"});
  auto status = json_non_empty_string(task, "status");
  auto error = json_non_empty_string(task, "lastError");
  if (!error) error = first_metadata_text(metadata, {"errorText"});
  emit_runtime_task_node_changed(app, *id, json_non_empty_string(task, "ownerSessionId"), node.value_or("task"),
                                 status.value_or("updated"), first_metadata_text(metadata, {"statusText"}), error);
}

Result<Json> handle_tasks_list(AppState& state, const Json& payload) {
  RuntimeTaskFilter filter;
  filter.task_type = text(payload, {"taskType", "type"});
  filter.status = text(payload, {"status"});
  filter.owner_session_id = text(payload, {"ownerSessionId", "sessionId"});
  filter.runtime_mode = text(payload, {"runtimeMode"});
  filter.source_surface = text(payload, {"sourceSurface", "surface"});
  filter.content_type = text(payload, {"contentType"});
  filter.product_id = text(payload, {"productId"});
  filter.space_id = text(payload, {"activeSpaceId", "spaceId"});
  filter.limit = integer_at_least(payload, "limit", 1).value_or(100);
  const auto start = now_millis_u128();
  ZARVO_TRY_ASSIGN(Json tasks,
                   with_store(state, [&](const AppStore& store) { return list_runtime_tasks(store, filter); }));
  log_timing(state, "settings", "tasks:list:" + millis_label(start), "tasks:list", start,
             "tasks=" + std::to_string(tasks.size()));
  return tasks;
}

Result<Json> handle_tasks_get(AppState& state, const Json& payload) {
  const std::string id = task_id_of(payload);
  return with_store(state, [&](const AppStore& store) { return runtime_task_value(store, id); });
}

Result<Json> handle_tasks_trace(AppState& state, const Json& payload) {
  const std::string id = task_id_of(payload);
  const bool children = json_bool_member(payload, "includeChildren").value_or(false);
  const auto limit = integer_at_least(payload, "limit", 0);
  return with_store(state, [&](const AppStore& store) { return collect_task_traces(store, id, children, limit); });
}

Result<Json> handle_tasks_patch(AppState& state, const Json& payload) {
  TaskPatch patch = task_patch_from_payload(payload);
  if (patch.task_id.empty()) return Error{"缺少 taskId"};
  ZARVO_TRY_ASSIGN(TaskPatchResult result,
                   change_store(state, [&](AppStore& store) { return patch_runtime_task(store, patch); }));
  if (result.missing)
    log_trace(state, "[tasks:patch] missing taskId=" + patch.task_id + " status=" + dash_or(patch.status) +
                         " phase=" + dash_or(patch.phase) + " traceEvent=" + dash_or(patch.trace_event));
  emit_runtime_task_changed(state, result.task);
  return std::move(result.task);
}

Result<Json> handle_tasks_create(AppState& state, const Json& payload) {
  const auto start = now_millis_u128();
  const std::string runtime_mode = text(payload, {"runtimeMode"}).value_or("default");
  const std::optional<std::string> session_id = text(payload, {"sessionId"});
  const std::string task_type = text(payload, {"taskType"}).value_or("manual");
  const std::string status = text(payload, {"status"}).value_or("pending");
  const std::string user_input = text(payload, {"userInput"}).value_or("开发者手动创建任务");
  ZARVO_TRY_STATUS(check_long_text(user_input, "任务描述"));
  Json metadata = value_of(payload, "metadata").value_or(Json(nullptr));
  const bool product = task_type == "product_generation";

  if (product) {
    ZARVO_TRY_ASSIGN(auto space, with_store(state, [](const AppStore& store) { return active_space_of(store); }));
    if (metadata.is_null()) metadata = Json::object();
    if (!metadata.is_object()) metadata = Json{{"payload", std::move(metadata)}};
    if (!metadata.contains("activeSpaceId")) metadata["activeSpaceId"] = space.first;
    if (!metadata.contains("spaceId")) metadata["spaceId"] = space.first;
    if (!metadata.contains("activeSpaceName")) metadata["activeSpaceName"] = space.second;
  }
  log_trace(state, "[tasks:create] received taskType=" + task_type + " status=" + status +
                       " runtimeMode=" + runtime_mode +
                       " sourceSurface=" + dash_or(first_metadata_text(metadata, {"sourceSurface", "surface"})));

  // Who created the task goes with it, never what the payload says: a resume
  // later runs as that work.
  if (metadata.is_object()) metadata.erase(kStartedByLocalProgram);
  if (doing_local_program_work()) {
    if (!metadata.is_object()) metadata = metadata.is_null() ? Json::object() : Json{{"payload", std::move(metadata)}};
    metadata[kStartedByLocalProgram] = true;
  }
  const Json* metadata_ptr = metadata.is_null() ? nullptr : &metadata;
  IntentRoute route;
  if (product) {
    route = infer_intent_route(runtime_mode, user_input, metadata_ptr);
  } else {
    ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
    route = route_request_intent(settings, runtime_mode, user_input, metadata_ptr);
  }
  const Json summary = summarize_metadata_patch(metadata);

  ZARVO_TRY_ASSIGN(RuntimeTask task, change_store(state, [&](AppStore& store) {
                     RuntimeTask created = create_runtime_task(store, task_type, status, runtime_mode, session_id,
                                                               user_input, route, metadata);
                     if (product) {
                       Json trace_payload = {{"status", created.status},
                                             {"runtimeMode", created.runtime_mode},
                                             {"ownerSessionId", session_id ? Json(*session_id) : Json(nullptr)},
                                             {"metadata", summary}};
                       store_list<RuntimeTrace>(store).push_back(
                           new_task_event(created.id, "product_generation.task_created", std::nullopt, std::nullopt,
                                          std::nullopt, std::nullopt, std::move(trace_payload)));
                     }
                     return created;
                   }));
  // A task whose write failed is taken back with its trace.
  ZARVO_TRY_STATUS(saved_or_undone(state, [id = task.id](AppStore& store) {
    std::erase_if(store_list<RuntimeTrace>(store), [&](const RuntimeTrace& trace) { return trace.task_id == id; });
    return erase_made_record<RuntimeTask>(store, id);
  }));
  log_timing(state, "settings", "tasks:create:" + millis_label(start), "tasks:create", start,
             "taskType=" + task_type + " taskId=" + task.id + " status=" + task.status +
                 " runtimeMode=" + task.runtime_mode);
  Json value = record_to_value(task);
  emit_runtime_task_changed(state, value);
  return value;
}

Result<Json> handle_tasks_cancel(AppState& state, const Json& payload) {
  const std::string id = task_id_of(payload);
  // A resume that works the task stops before its next role.
  request_task_resume_cancel(state, id);
  ZARVO_TRY_ASSIGN(Json task, change_store(state, [&](AppStore& store) -> Json {
                     RuntimeTask* found = find_runtime_task(store, id);
                     if (!found) return nullptr;
                     const bool was_final = is_final_task_status(found->status);
                     cancel_runtime_task(store, id);
                     Json value = record_to_value(*found);
                     if (!was_final)
                       store_list<RuntimeTrace>(store).push_back(new_task_event(id, "cancelled", std::nullopt,
                                                                                std::nullopt, std::nullopt,
                                                                                std::nullopt, nullptr));
                     return value;
                   }));
  if (task.is_null()) {
    log_trace(state, "[tasks:cancel] missing taskId=" + id);
    return Json{{"success", false}, {"error", "任务不存在"}};
  }
  emit_runtime_task_changed(state, task);
  return Json{{"success", true}, {"taskId", id}};
}

}  // namespace zarvo
