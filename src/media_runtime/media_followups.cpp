// Media follow-ups: registration, the pass, the claims, the messages and
// their delivery.
#include "media_runtime/media_followups.h"

#include <mutex>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "core/local_program_work.h"
#include "core/runtime.h"
#include "core/task_boundary.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "llm_transport/intent_routing.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_runtime_wake.h"
#include "media_runtime/media_job_writes.h"
#include "records/runtime_records.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {

namespace {

constexpr int64_t kFollowupAgeLimitMs = 3'600'000;
constexpr int64_t kProgressRetryMs = 5000;
constexpr const char* kFollowupType = "media-followup";

std::mutex& delivery_lock() {
  static std::mutex lock;
  return lock;
}
MediaFollowupDelivery& installed_delivery() {
  static MediaFollowupDelivery delivery;
  return delivery;
}

std::string markdown_instruction(std::string_view kind) {
  std::string normal = normalize_media_followup_kind(kind);
  if (normal == "video") return "保持中文、保持 Markdown 视频链接或文件链接语法";
  if (normal == "audio") return "保持中文、保持 Markdown 文件链接语法";
  return "保持中文、保持 Markdown 图片语法";
}

std::string prompt_of(std::string_view kind, bool progress, const std::string& keep, std::string_view job_id,
                      const std::string& body) {
  return "你正在处理一个" + media_kind_label(kind) +
         (progress ? "生成后台进度回传。不要提到后台任务、session "
                     "bridge、系统提示或内部轮询。请直接把下面内容作为你对用户的最终回复，"
                   : "生成后台回传任务。不要提到后台任务、session "
                     "bridge、系统提示或内部轮询。请直接把下面内容作为你对用户的最终回复，") +
         keep + "，不要放进代码块。\n\njobId: " + std::string(job_id) + "\n\n最终回复：\n" + body;
}

std::optional<std::string> trimmed_text(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  std::string text = trim_text(object[key].get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::string artifact_title(const Json& artifact, size_t position) {
  std::optional<std::string> title;
  if (artifact.is_object() && artifact.contains("metadata")) title = trimmed_text(artifact["metadata"], "title");
  if (!title) title = trimmed_text(artifact, "title");
  return title.value_or("生成图片 " + std::to_string(position));
}

std::optional<uint64_t> count_member(const Json& metadata, const char* key, bool& present) {
  present = metadata.is_object() && metadata.contains(key);
  if (!present) return std::nullopt;
  const Json& value = metadata[key];
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

RuntimeTask* task_by_id(AppStore& store, const std::string& id) { return find_runtime_task(store, id); }

std::vector<RuntimeArtifact> runtime_artifacts_of(const Json& view) {
  std::vector<RuntimeArtifact> out;
  if (!view.is_object() || !view.contains("artifacts") || !view["artifacts"].is_array()) return out;
  std::string kind = view.value("kind", "");
  std::string type = kind == "video" ? "generated-video" : kind == "audio" ? "generated-audio" : "generated-image";
  size_t position = 0;
  for (const auto& artifact : view["artifacts"]) {
    ++position;
    std::optional<std::string> path;
    if (artifact.is_object() && artifact.contains("absolutePath") && artifact["absolutePath"].is_string())
      path = artifact["absolutePath"].get<std::string>();
    out.push_back(new_task_artifact(type, artifact_title(artifact, position), path, artifact, Json()));
  }
  return out;
}

Status finish_media_followup_task(AppState& state, const std::string& task_id, const std::string& status,
                                  const std::string& latest, const std::optional<std::string>& last_error,
                                  const std::optional<Json>& view) {
  auto done = change_store(state, [&](AppStore& store) {
    RuntimeTask* task = task_by_id(store, task_id);
    if (!task) return true;
    int64_t now = now_millis();
    task->status = status;
    task->updated_at = now;
    task->completed_at = now;
    task->last_error = last_error;
    task->current_node = status == "completed" ? "save_artifact" : "respond";
    if (task->metadata.is_object()) {
      task->metadata["latestText"] = latest;
      task->metadata["notificationStatus"] = status == "completed" ? "sent" : "failed";
    }
    if (status == "completed" && view) {
      auto artifacts = runtime_artifacts_of(*view);
      if (!artifacts.empty()) {
        task->artifacts = std::move(artifacts);
        set_task_node_status(task->graph, "save_artifact", "completed", std::string("generated images saved"),
                             std::nullopt);
      }
    }
    Json projection;
    if (view)
      projection =
          Json{{"jobId", view->value("jobId", Json())},
               {"status", view->value("status", Json())},
               {"artifactCount",
                view->contains("artifacts") && (*view)["artifacts"].is_array() ? (*view)["artifacts"].size() : 0}};
    task->checkpoints.push_back(
        new_task_checkpoint(status == "completed" ? "media-followup.completed" : "media-followup.failed",
                            *task->current_node, latest, projection));
    store_list<RuntimeTrace>(store).push_back(new_task_event(
        task_id, status, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        Json{{"summary", latest}, {"error", last_error ? Json(*last_error) : Json()}, {"projection", projection}}));
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return {};
}

Status record_progress_result(AppState& state, const MediaFollowupRecord& record,
                              const std::optional<std::string>& error, uint64_t completed) {
  std::string unit = media_kind_unit_word(record.kind);
  auto done = change_store(state, [&](AppStore& store) {
    RuntimeTask* task = task_by_id(store, record.task_id);
    if (!task) return true;
    int64_t now = now_millis();
    task->updated_at = now;
    std::string counts = std::to_string(completed) + "/" + std::to_string(record.expected_count) + " " + unit;
    if (task->metadata.is_object()) {
      task->metadata["progressNotificationStatus"] = "idle";
      task->metadata["progressRetryNotBefore"] = error ? now + kProgressRetryMs : 0;
      if (!error) {
        task->metadata["progressNotifiedCount"] = completed;
        task->metadata["latestText"] = "已回传进度 " + counts + "。";
      } else {
        task->metadata["latestText"] = "进度回传失败（" + counts + "），稍后重试。";
      }
    }
    store_list<RuntimeTrace>(store).push_back(
        new_task_event(record.task_id, error ? "media-followup.progress.failed" : "media-followup.progress.sent",
                       std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       Json{{"completedCount", completed},
                            {"expectedCount", record.expected_count},
                            {"kind", record.kind},
                            {"error", error ? Json(*error) : Json()}}));
    return true;
  });
  if (!done.ok()) return std::move(done).take_error();
  return {};
}

Status deliver(AppState& state, const MediaFollowupRecord& record, const std::string& prompt) {
  MediaFollowupDelivery delivery;
  {
    std::lock_guard lock(delivery_lock());
    delivery = installed_delivery();
  }
  if (!delivery) return Error{"media follow-up delivery not available"};
  return delivery(state, record.session_id, prompt, record.from_local_program);
}

void spawn_delivery(AppState& state, MediaFollowupRecord record, std::string prompt,
                    std::optional<std::string> last_error, std::optional<Json> view) {
  spawn_blocking_in(state.detached_work, [&state, record = std::move(record), prompt = std::move(prompt),
                                          last_error = std::move(last_error), view = std::move(view)] {
    Status delivered = run_guarded([&] { return deliver(state, record, prompt); });
    std::string label = media_kind_label(record.kind);
    if (delivered.ok())
      (void)finish_media_followup_task(state, record.task_id, "completed", "生成完成，结果已回传到聊天。", std::nullopt,
                                       view);
    else
      (void)finish_media_followup_task(state, record.task_id, "failed", "任务已结束，但回传聊天失败。",
                                       last_error ? last_error : std::optional<std::string>(delivered.error()), view);
  });
}

void spawn_progress(AppState& state, MediaFollowupRecord record, std::string prompt, uint64_t completed) {
  spawn_blocking_in(state.detached_work, [&state, record = std::move(record), prompt = std::move(prompt), completed] {
    Status delivered = run_guarded([&] { return deliver(state, record, prompt); });
    (void)record_progress_result(state, record, delivered.ok() ? std::nullopt : std::optional(delivered.error()),
                                 completed);
    // A result that waited for this notice goes now.
    wake_media_runtime();
  });
}

bool progress_in_flight(const RuntimeTask& task) {
  return task.metadata.is_object() && task.metadata.value("progressNotificationStatus", Json()) == Json("sending");
}

// The final message waits while a progress notice of the same job is on its
// way: a job's messages reach the chat in order, its progress before its
// result. A later pass (woken when the notice ends) delivers it.
Result<bool> claim_delivery(AppState& state, const std::string& task_id, const std::string& claim_text) {
  return change_store(state, [&](AppStore& store) {
    RuntimeTask* task = task_by_id(store, task_id);
    if (!task || (task->status != "pending" && task->status != "running")) return false;
    if (progress_in_flight(*task)) return false;
    task->status = "notifying";
    task->updated_at = now_millis();
    task->current_node = "respond";
    if (task->metadata.is_object()) {
      task->metadata["latestText"] = claim_text;
      task->metadata["notificationStatus"] = "sending";
    }
    set_task_node_status(task->graph, "execute_tools", "completed", std::string("media job reached terminal state"),
                         std::nullopt);
    return true;
  });
}

Result<bool> claim_progress(AppState& state, const MediaFollowupRecord& record, uint64_t completed) {
  return change_store(state, [&](AppStore& store) {
    RuntimeTask* task = task_by_id(store, record.task_id);
    if (!task || (task->status != "pending" && task->status != "running") || !task->metadata.is_object()) return false;
    bool present = false;
    uint64_t notified = count_member(task->metadata, "progressNotifiedCount", present).value_or(0);
    std::string sending = task->metadata.value("progressNotificationStatus", Json("idle")).is_string()
                              ? task->metadata["progressNotificationStatus"].get<std::string>()
                              : "idle";
    if (notified >= completed || sending == "sending") return false;
    task->metadata["latestText"] = "已生成 " + std::to_string(completed) + "/" + std::to_string(record.expected_count) +
                                   " " + media_kind_unit_word(record.kind) + "，准备回传进度。";
    task->metadata["progressNotificationStatus"] = "sending";
    task->metadata["progressNotificationTarget"] = completed;
    task->metadata["progressRetryNotBefore"] = 0;
    task->updated_at = now_millis();
    store_list<RuntimeTrace>(store).push_back(new_task_event(
        record.task_id, "media-followup.progress.pending", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        Json{{"completedCount", completed}, {"expectedCount", record.expected_count}, {"kind", record.kind}}));
    return true;
  });
}

std::string ended_reason(const Json& view) {
  for (const char* pointer : {"/attempt/lastError", "/result/error"}) {
    Json::json_pointer at(pointer);
    if (view.is_object() && view.contains(at) && view[at].is_string()) return view[at].get<std::string>();
  }
  if (view.is_object() && view.contains("cancelReason") && view["cancelReason"].is_string())
    return view["cancelReason"].get<std::string>();
  return "媒体生成失败";
}

// Claims the follow-up and starts its final message; false when another pass had it.
Status run_branch(AppState& state, const MediaFollowupRecord& record, const std::string& claim_text, std::string prompt,
                  std::optional<std::string> last_error, std::optional<Json> view) {
  ZARVO_TRY_ASSIGN(bool claimed, claim_delivery(state, record.task_id, claim_text));
  if (claimed) spawn_delivery(state, record, std::move(prompt), std::move(last_error), std::move(view));
  return {};
}

}  // namespace

void install_media_followup_delivery(MediaFollowupDelivery delivery) {
  std::lock_guard lock(delivery_lock());
  installed_delivery() = std::move(delivery);
}

std::string normalize_media_followup_kind(std::string_view kind) {
  std::string trimmed = trim_text(kind);
  if (trimmed == "video") return "video";
  if (trimmed == "audio" || trimmed == "voice_clone") return "audio";
  return "image";
}

std::string media_kind_label(std::string_view kind) {
  std::string normal = normalize_media_followup_kind(kind);
  return normal == "video" ? "视频" : normal == "audio" ? "音频" : "图片";
}

std::string media_kind_unit_word(std::string_view kind) {
  std::string normal = normalize_media_followup_kind(kind);
  return normal == "video" ? "条" : normal == "audio" ? "段" : "张";
}

Result<std::optional<Json>> register_media_followup(AppState& state, const std::string& runtime_mode,
                                                    const std::string& session_id, const std::string& job_id,
                                                    const std::string& kind_text, int64_t expected_count,
                                                    bool from_local_program) {
  std::string kind = normalize_media_followup_kind(kind_text);
  uint64_t count = expected_count < 1 ? 1 : static_cast<uint64_t>(expected_count);
  std::string label = media_kind_label(kind), unit = media_kind_unit_word(kind);
  std::string goal = "等待 " + std::to_string(count) + " " + unit + label + "生成完成，并在当前聊天中回传结果。";
  Json metadata{{"intent", "long_running_task"},
                {"forceLongRunningTask", true},
                {"title", label + "结果回传 · " + std::to_string(count) + " " + unit},
                {"kind", kind},
                {"jobId", job_id},
                {"sessionId", session_id},
                {"imageCount", kind == "image" ? count : 0},
                {"expectedCount", count},
                {"progressNotifiedCount", 0},
                {"progressNotificationStatus", "idle"},
                {"progressRetryNotBefore", 0},
                {"notificationStatus", "idle"},
                {"deliveryPolicy", "background_followup"},
                {"latestText", "等待" + label + "生成完成"}};
  if (from_local_program) metadata[kStartedByLocalProgram] = true;
  IntentRoute route = infer_intent_route(runtime_mode, goal, &metadata);
  auto created = change_store(state, [&](AppStore& store) -> Result<RuntimeTask> {
    RuntimeTask made =
        create_runtime_task(store, kFollowupType, "pending", runtime_mode, session_id, goal, route, metadata);
    RuntimeTask* task = task_by_id(store, made.id);
    if (!task) return Error{"failed to initialize media follow-up task"};
    mark_task_running(*task, "waiting for media job completion");
    task->current_node = "execute_tools";
    set_task_node_status(task->graph, "plan", "completed", std::string("follow-up task created"), std::nullopt);
    set_task_node_status(task->graph, "execute_tools", "running", std::string("waiting for media job completion"),
                         std::nullopt);
    store_list<RuntimeTrace>(store).push_back(
        new_task_event(task->id, "media-followup.started", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       Json{{"jobId", job_id}, {"kind", kind}, {"expectedCount", count}}));
    return *task;
  });
  if (!created.ok()) return std::move(created).take_error();
  if (!created->ok()) return std::move(*created).take_error();
  // The job may have ended already: the next pass delivers at once.
  wake_media_runtime();
  const RuntimeTask& task = created->value();
  return std::optional<Json>{Json{{"success", true},
                                  {"taskId", task.id},
                                  {"status", task.status},
                                  {"jobId", job_id},
                                  {"kind", kind},
                                  {"expectedCount", count},
                                  {"taskType", kFollowupType}}};
}

std::optional<MediaFollowupRecord> read_media_followup_record(const RuntimeTask& task) {
  const Json& metadata = task.metadata;
  if (!metadata.is_object()) return std::nullopt;
  if (!metadata.contains("sessionId") || !metadata["sessionId"].is_string() || !metadata.contains("jobId") ||
      !metadata["jobId"].is_string())
    return std::nullopt;
  MediaFollowupRecord record;
  record.task_id = task.id;
  record.session_id = metadata["sessionId"].get<std::string>();
  record.job_id = metadata["jobId"].get<std::string>();
  record.from_local_program = json_bool_member(metadata, kStartedByLocalProgram) == true;
  record.kind = metadata.contains("kind") && metadata["kind"].is_string()
                    ? normalize_media_followup_kind(metadata["kind"].get<std::string>())
                    : "image";
  record.progress_notification_status =
      metadata.contains("progressNotificationStatus") && metadata["progressNotificationStatus"].is_string()
          ? metadata["progressNotificationStatus"].get<std::string>()
          : "idle";
  bool present = false;
  auto expected = count_member(metadata, "expectedCount", present);
  if (!present) expected = count_member(metadata, "imageCount", present);
  record.expected_count = expected.value_or(1);
  record.progress_notified_count = count_member(metadata, "progressNotifiedCount", present).value_or(0);
  if (metadata.contains("progressRetryNotBefore") && metadata["progressRetryNotBefore"].is_number_integer() &&
      !(metadata["progressRetryNotBefore"].is_number_unsigned() &&
        metadata["progressRetryNotBefore"].get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)))
    record.progress_retry_not_before = metadata["progressRetryNotBefore"].get<int64_t>();
  record.created_at = task.created_at;
  return record;
}

Result<std::vector<MediaFollowupRecord>> list_active_media_followups(AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::vector<MediaFollowupRecord> out;
    for (const auto& task : store_list<RuntimeTask>(store))
      if (task.task_type == kFollowupType && (task.status == "pending" || task.status == "running"))
        if (auto record = read_media_followup_record(task)) out.push_back(std::move(*record));
    return out;
  });
}

std::string render_media_artifacts_markdown(std::string_view kind, const Json& artifacts) {
  std::vector<std::string> items;
  if (!artifacts.is_array()) return {};
  size_t position = 0;
  for (const auto& artifact : artifacts) {
    ++position;
    auto address = trimmed_text(artifact, "previewUrl");
    if (!address) address = trimmed_text(artifact, "absolutePath");
    if (!address) continue;
    std::string url = *address;
    if (!url.starts_with("file://") &&
        (url.starts_with("/") || url.starts_with("\\\\") || (url.size() > 1 && url[1] == ':')))
      url = path_to_file_url(url);
    std::string title = replace_all(replace_all(artifact_title(artifact, position), "[", " "), "]", " ");
    items.push_back((normalize_media_followup_kind(kind) == "image" ? "![" : "[") + title + "](<" + url + ">)");
  }
  return join_texts(items, "\n\n");
}

std::string media_followup_failure_prompt(std::string_view kind, std::string_view job_id, std::string_view reason) {
  return prompt_of(kind, false, "保持中文", job_id, media_kind_label(kind) + "生成未完成：" + std::string(reason));
}

std::string media_followup_result_prompt(std::string_view kind, std::string_view job_id, const Json& artifacts) {
  std::string items = render_media_artifacts_markdown(kind, artifacts);
  std::string body = media_kind_label(kind) + "已生成完成。";
  if (!trim_text(items).empty()) body += "\n\n" + items;
  return prompt_of(kind, false, markdown_instruction(kind), job_id, body);
}

std::string media_followup_partial_prompt(std::string_view kind, std::string_view job_id, const Json& artifacts,
                                          uint64_t expected, std::string_view reason) {
  std::string items = render_media_artifacts_markdown(kind, artifacts);
  size_t count = artifacts.is_array() ? artifacts.size() : 0;
  std::string label = media_kind_label(kind);
  std::string body = label + "生成部分完成：已生成 " + std::to_string(count) + "/" +
                     std::to_string(std::max<uint64_t>(expected, 1)) + " " + media_kind_unit_word(kind) + "。剩余" +
                     label + "未完成：" + std::string(reason);
  if (!trim_text(items).empty()) body += "\n\n" + items;
  return prompt_of(kind, false, markdown_instruction(kind), job_id, body);
}

std::string media_followup_progress_prompt(std::string_view kind, std::string_view job_id, const Json& artifacts,
                                           uint64_t completed, uint64_t expected) {
  std::string items = render_media_artifacts_markdown(kind, artifacts);
  std::string counts = std::to_string(completed) + "/" + std::to_string(expected) + " " + media_kind_unit_word(kind);
  std::string body = trim_text(items).empty() ? media_kind_label(kind) + "生成进度：已完成 " + counts + "。"
                                              : "已生成 " + counts + "。\n\n" + items;
  return prompt_of(kind, true, markdown_instruction(kind), job_id, body);
}

Status send_media_followup_message(AppState& state) {
  ZARVO_TRY_ASSIGN(auto records, list_active_media_followups(state));
  for (const auto& record : records) {
    std::string label = media_kind_label(record.kind);
    Result<Json> view = [&]() -> Result<Json> {
      ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
      return load_media_job_view(*db, record.job_id);
    }();
    if (!view.ok()) {
      std::string reason = "读取" + label + "任务状态失败：" + view.error();
      ZARVO_TRY_STATUS(run_branch(state, record, "读取" + label + "任务状态失败，准备回传结果。",
                                  media_followup_failure_prompt(record.kind, record.job_id, reason), view.error(),
                                  std::nullopt));
      continue;
    }
    const Json& v = *view;
    std::string status =
        v.is_object() && v.contains("status") && v["status"].is_string() ? v["status"].get<std::string>() : "";
    Json artifacts =
        v.is_object() && v.contains("artifacts") && v["artifacts"].is_array() ? v["artifacts"] : Json::array();
    uint64_t completed = artifacts.size();
    uint64_t expected = std::max<uint64_t>(record.expected_count, 1);
    int64_t now = now_millis();
    if (record.progress_notification_status == "sending") continue;
    if (completed >= expected) {
      ZARVO_TRY_STATUS(run_branch(state, record, label + "已生成完成，准备回传聊天。",
                                  media_followup_result_prompt(record.kind, record.job_id, artifacts), std::nullopt,
                                  v));
      continue;
    }
    if (record.progress_notified_count < completed && record.progress_notification_status != "sending" &&
        now >= record.progress_retry_not_before) {
      ZARVO_TRY_ASSIGN(bool claimed, claim_progress(state, record, completed));
      if (claimed) {
        spawn_progress(state, record,
                       media_followup_progress_prompt(record.kind, record.job_id, artifacts, completed,
                                                      record.expected_count),
                       completed);
        continue;
      }
    }
    if (status == kMediaJobFailed || status == kMediaJobDeadLettered || status == kMediaJobCancelled) {
      std::string reason = ended_reason(v);
      std::string prompt = completed > 0
                               ? media_followup_partial_prompt(record.kind, record.job_id, artifacts, expected, reason)
                               : media_followup_failure_prompt(record.kind, record.job_id, reason);
      ZARVO_TRY_STATUS(run_branch(state, record, label + "任务已结束，准备回传失败结果。", prompt, reason, v));
    } else if (status == kMediaJobCompleted && completed == 0) {
      std::string reason = label + "任务完成，但没有产出可展示产物。";
      ZARVO_TRY_STATUS(run_branch(state, record, label + "任务已结束，但没有可展示产物，准备回传失败结果。",
                                  media_followup_failure_prompt(record.kind, record.job_id, reason), reason, v));
    } else if (status == kMediaJobCompleted) {
      ZARVO_TRY_STATUS(run_branch(state, record, label + "已生成完成，准备回传聊天。",
                                  media_followup_result_prompt(record.kind, record.job_id, artifacts), std::nullopt,
                                  v));
    } else if (now - record.created_at > kFollowupAgeLimitMs - 1) {
      std::string reason = "等待" + label + "生成超时（60 分钟）";
      ZARVO_TRY_STATUS(run_branch(state, record, label + "生成等待超时，准备回传失败结果。",
                                  media_followup_failure_prompt(record.kind, record.job_id, reason), reason, v));
    }
  }
  return {};
}

Status resume_interrupted_media_followups(AppState& state) {
  auto done = change_store(state, [](AppStore& store) {
    bool changed = false;
    for (auto& task : store_list<RuntimeTask>(store)) {
      if (task.task_type != kFollowupType) continue;
      if (task.status == "notifying") {
        task.status = "running";
        task.current_node = "execute_tools";
        if (task.metadata.is_object()) task.metadata["notificationStatus"] = "idle";
        changed = true;
      }
      if ((task.status == "running" || task.status == "pending") && task.metadata.is_object() &&
          task.metadata.value("progressNotificationStatus", Json()) == Json("sending")) {
        task.metadata["progressNotificationStatus"] = "idle";
        changed = true;
      }
    }
    return changed;
  });
  if (!done.ok()) return std::move(done).take_error();
  return {};
}

}  // namespace zarvo
