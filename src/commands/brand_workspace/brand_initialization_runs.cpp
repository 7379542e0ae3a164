// Brand initialization run records.
#include "commands/brand_workspace/brand_initialization_runs.h"

#include "app_state/session_lookup.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_access.h"
#include "helpers/error_text.h"
#include "helpers/time_ids.h"
#include "agent_runs/task_runtime.h"
#include "session/chat_session_lifecycle.h"

namespace zarvo {

namespace {

constexpr const char* kMode = "brand-initialization";
constexpr const char* kSkill = "brand-initialization-analysis";

RuntimeTask* find_task(AppStore& store, const std::string& id) {
  for (auto& task : store_list<RuntimeTask>(store))
    if (task.id == id) return &task;
  return nullptr;
}

void append_trace(AppStore& store, const std::string& task_id, const std::string& type, Json payload) {
  store_list<RuntimeTrace>(store).push_back(
      new_task_event(task_id, type, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(payload)));
}

}  // namespace

std::string brand_initialization_title(const std::string& brand_name) { return "品牌初始化分析 · " + brand_name; }

Result<BrandInitializationSession> start_brand_initialization_session(AppState& state, const IntentRoute& route,
                                                                      const std::string& brand_name,
                                                                      const Json& task_metadata) {
  std::string title = brand_initialization_title(brand_name);
  return change_store(state, [&](AppStore& store) {
    RuntimeTask created = create_runtime_task(store, "brand_initialization_analysis", "running", kMode, std::nullopt,
                                              title, route, task_metadata);
    Json session_metadata{{"contextType", kMode},
                          {"source", "brand-space-initialization"},
                          {"runtimeMode", kMode},
                          {"activeSkills", Json::array({kSkill})},
                          {"hidden", true},
                          {"runtimeTaskId", created.id},
                          {"brandInitializationTaskId", created.id}};
    ChatSessionRecord session = create_chat_session(store, title, session_metadata);
    if (RuntimeTask* task = find_task(store, created.id)) {
      task->owner_session_id = session.id;
      if (!task->started_at) task->started_at = now_millis();
      task->current_node = "agent_running";
      set_task_node_status(task->graph, "plan", "completed", std::string("brand initialization route prepared"),
                           std::nullopt);
      set_task_node_status(task->graph, "execute_tools", "running", std::string("brand initialization agent running"),
                           std::nullopt);
      if (!task->metadata.is_object()) task->metadata = Json::object();
      merge_json_object(task->metadata, Json{{"phase", "agent_running"},
                                             {"statusText", "正在分析品牌"},
                                             {"agentSessionId", session.id}});
    }
    append_trace(store, created.id, "brand_initialization.agent_session_created",
                 Json{{"sessionId", session.id}, {"runtimeMode", kMode}, {"skill", kSkill}});
    return BrandInitializationSession{created.id, session.id};
  });
}

Status record_brand_initialization_result(AppState& state, const std::string& task_id, const std::string& status,
                                          const std::string& phase, const std::string& status_text,
                                          const std::optional<std::string>& last_error,
                                          const std::optional<Json>& metadata_patch) {
  auto done = change_store(state, [&](AppStore& store) {
    int64_t now = now_millis();
    if (RuntimeTask* task = find_task(store, task_id)) {
      task->status = status;
      task->current_node = phase;
      task->updated_at = now;
      task->last_error = last_error;
      if (status == "running" && !task->started_at) task->started_at = now;
      if ((status == "completed" || status == "cancelled" || status == "failed") && !task->completed_at)
        task->completed_at = now;
      set_task_node_status(task->graph, "execute_tools", status, status_text, last_error);
      if (status == "completed")
        set_task_node_status(task->graph, "save_artifact", "completed", std::string("brand profile draft saved"),
                             std::nullopt);
      if (!task->metadata.is_object()) task->metadata = Json::object();
      merge_json_object(task->metadata, Json{{"phase", phase},
                                             {"statusText", status_text},
                                             {"lastError", last_error ? Json(*last_error) : Json(nullptr)}});
      if (metadata_patch) merge_json_object(task->metadata, *metadata_patch);
    }
    append_trace(store, task_id, "brand_initialization." + phase,
                 Json{{"status", status},
                      {"phase", phase},
                      {"statusText", status_text},
                      {"lastError", last_error ? Json(*last_error) : Json(nullptr)}});
    return true;
  });
  if (!done.ok()) return Error{done.error()};
  return ok_status();
}

Status archive_brand_initialization_session(AppState& state, const std::string& session_id) {
  auto done = change_store(state, [&](AppStore& store) {
    if (ChatSessionRecord* session = find_chat_session(store, session_id)) {
      session->archived = true;
      session->archived_at = now_millis();
      mark_session_changed(store, session_id);
    }
    return true;
  });
  if (!done.ok()) return Error{done.error()};
  return ok_status();
}

}  // namespace zarvo
