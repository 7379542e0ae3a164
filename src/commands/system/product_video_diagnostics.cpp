// The product video diagnostics snapshot.
#include "commands/system/product_video_diagnostics.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "app_state/store_access.h"
#include "commands/system/diagnostic_text.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "media_runtime/media_job_queries.h"
#include "media_runtime/media_job_writes.h"

namespace zarvo {

namespace {

constexpr size_t kMaxTasks = 20;
constexpr size_t kMaxTraces = 80;
constexpr int kListedJobs = 160;
constexpr size_t kMaxRecentVideoJobs = 40;
constexpr size_t kMaxJobs = 80;
constexpr size_t kMaxArtifacts = 8;
constexpr size_t kMaxRecentEvents = 8;
constexpr size_t kErrorChars = 360;

using Keys = std::initializer_list<std::string_view>;

// The first listed key holding a string, trimmed; null when that string is
// blank or no listed key holds one.
Json text_of(const Json& object, Keys keys) {
  if (!object.is_object()) return nullptr;
  for (std::string_view key : keys) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) continue;
    std::string_view text = trim_view(it->get_ref<const std::string&>());
    if (text.empty()) return nullptr;
    return std::string(text);
  }
  return nullptr;
}

std::optional<std::string> text_value_of(const Json& object, Keys keys) {
  Json text = text_of(object, keys);
  if (text.is_null()) return std::nullopt;
  return text.get<std::string>();
}

// The first listed key present, whatever its value.
Json value_of(const Json& object, Keys keys) {
  if (!object.is_object()) return nullptr;
  for (std::string_view key : keys) {
    auto it = object.find(key);
    if (it != object.end()) return *it;
  }
  return nullptr;
}

Json shortened_text_of(const Json& object, Keys keys, size_t limit) {
  Json text = text_of(object, keys);
  if (text.is_null()) return nullptr;
  return shorten_diagnostic_text(text.get_ref<const std::string&>(), limit);
}

Json path_value_of(const Json& object, Keys keys) {
  Json text = text_of(object, keys);
  if (text.is_null()) return nullptr;
  const std::string& t = text.get_ref<const std::string&>();
  return Json{{"kind", classify_path_kind(t)}, {"value", shorten_diagnostic_text(t, 240)}};
}

template <class T>
Json optional_json(const std::optional<T>& value) {
  if (!value) return nullptr;
  return *value;
}

Json error_section(std::string_view message) { return Json{{"error", shorten_diagnostic_text(message, kErrorChars)}}; }

size_t array_size_of(const Json& value) { return value.is_array() ? value.size() : 0; }

Json attempt_diagnostics(const Json& attempt) {
  return Json{
      {"lastError", shortened_text_of(attempt, {"lastError", "last_error"}, 500)},
      {"leaseExpiresAt", value_of(attempt, {"leaseExpiresAt", "lease_expires_at"})},
      {"leaseOwner", text_of(attempt, {"leaseOwner", "lease_owner"})},
      {"nextPollAt", value_of(attempt, {"nextPollAt", "next_poll_at"})},
      {"providerStatusUrl", shortened_text_of(attempt, {"providerStatusUrl", "provider_status_url"}, 240)},
      {"providerTaskId", shortened_text_of(attempt, {"providerTaskId", "provider_task_id"}, 240)},
      {"retryNotBeforeAt", value_of(attempt, {"retryNotBeforeAt", "retry_not_before_at"})},
      {"status", text_of(attempt, {"status"})},
  };
}

Json result_diagnostics(const Json& result) {
  return Json{{"error", shortened_text_of(result, {"error", "message"}, 500)}, {"status", text_of(result, {"status"})}};
}

// A member of the view, or null when the view is not an object or lacks it.
const Json& member_of(const Json& view, std::string_view key) {
  static const Json kNull = nullptr;
  if (!view.is_object()) return kNull;
  auto it = view.find(key);
  return it == view.end() ? kNull : *it;
}

}  // namespace

bool is_product_video_task(const RuntimeTask& task) {
  if (task.task_type != "product_generation") return false;
  if (text_value_of(task.metadata, {"sourceSurface", "source_surface"}) == "product-video-agent") return true;
  if (text_value_of(task.metadata, {"contentType", "content_type"}) == "video") return true;
  return task.runtime_mode.find("video") != std::string::npos;
}

Json product_video_metadata_summary(const Json& metadata) {
  return Json{
      {"assetCount", array_size_of(value_of(metadata, {"assetPaths", "asset_paths"}))},
      {"contentType", text_of(metadata, {"contentType", "content_type"})},
      {"errorText", shortened_text_of(metadata, {"errorText", "error_text"}, 240)},
      {"jobId", text_of(metadata, {"jobId", "job_id"})},
      {"locale", text_of(metadata, {"locale"})},
      {"market", text_of(metadata, {"market"})},
      {"mediaJobIds", compact_diagnostic_value(value_of(metadata, {"mediaJobIds", "media_job_ids"}), 180)},
      {"phase", text_of(metadata, {"phase"})},
      {"platform", text_of(metadata, {"platform"})},
      {"platformLabel", text_of(metadata, {"platformLabel", "platform_label"})},
      {"productId", text_of(metadata, {"productId", "product_id"})},
      {"productName", shortened_text_of(metadata, {"productName", "product_name"}, 160)},
      {"productVideoTaskId", text_of(metadata, {"productVideoTaskId", "product_video_task_id"})},
      {"sourceSurface", text_of(metadata, {"sourceSurface", "source_surface"})},
      {"statusText", text_of(metadata, {"statusText", "status_text"})},
      {"videoTypeId", text_of(metadata, {"videoTypeId", "video_type_id"})},
      {"videoTypeTitle", text_of(metadata, {"videoTypeTitle", "video_type_title"})},
  };
}

Json runtime_task_diagnostics(const RuntimeTask& task) {
  Json last_error = nullptr;
  if (task.last_error) last_error = shorten_diagnostic_text(*task.last_error, kErrorChars);
  return Json{
      {"completedAt", optional_json(task.completed_at)},
      {"createdAt", task.created_at},
      {"currentNode", optional_json(task.current_node)},
      {"id", task.id},
      {"lastError", last_error},
      {"metadata", product_video_metadata_summary(task.metadata.is_null() ? Json::object() : task.metadata)},
      {"ownerSessionId", optional_json(task.owner_session_id)},
      {"runtimeMode", task.runtime_mode},
      {"status", task.status},
      {"updatedAt", task.updated_at},
  };
}

Json runtime_trace_diagnostics(const RuntimeTrace& trace) {
  return Json{
      {"createdAt", trace.created_at},
      {"eventType", trace.event_type},
      {"nodeId", optional_json(trace.node_id)},
      {"payload", trace.payload.is_null() ? Json(nullptr) : compact_diagnostic_value(trace.payload, kErrorChars)},
      {"sourceTaskId", optional_json(trace.source_task_id)},
      {"taskId", trace.task_id},
  };
}

Json artifact_diagnostics(const Json& artifact) {
  return Json{
      {"absolutePath", path_value_of(artifact, {"absolutePath", "absolute_path"})},
      {"createdAt", text_of(artifact, {"createdAt", "created_at"})},
      {"kind", text_of(artifact, {"kind"})},
      {"mimeType", text_of(artifact, {"mimeType", "mime_type"})},
      {"previewUrl", path_value_of(artifact, {"previewUrl", "preview_url"})},
      {"relativePath", path_value_of(artifact, {"relativePath", "relative_path"})},
  };
}

Json media_job_diagnostics(const Json& view) {
  const Json& artifacts = member_of(view, "artifacts");
  Json artifact_items = Json::array();
  for (size_t i = 0; i < array_size_of(artifacts) && i < kMaxArtifacts; ++i)
    artifact_items.push_back(artifact_diagnostics(artifacts[i]));

  const Json& events = member_of(view, "recentEvents");
  Json recent_events = Json::array();
  for (size_t i = 0; i < array_size_of(events) && i < kMaxRecentEvents; ++i)
    recent_events.push_back(compact_diagnostic_value(events[i], 300));

  std::vector<Json> samples;
  collect_path_samples(member_of(view, "request"), "request", samples);
  collect_path_samples(member_of(view, "result"), "result", samples);
  collect_path_samples(artifacts, "artifact", samples);

  return Json{
      {"artifactCount", array_size_of(artifacts)},
      {"artifacts", std::move(artifact_items)},
      {"attempt", attempt_diagnostics(member_of(view, "attempt"))},
      {"cancelReason", shortened_text_of(view, {"cancelReason", "cancel_reason"}, 240)},
      {"completedAt", text_of(view, {"completedAt", "completed_at"})},
      {"createdAt", text_of(view, {"createdAt", "created_at"})},
      {"jobId", text_of(view, {"jobId", "id"})},
      {"kind", text_of(view, {"kind"})},
      {"ownerSessionId", text_of(view, {"ownerSessionId", "owner_session_id"})},
      {"pathSamples", Json(std::move(samples))},
      {"providerKey", text_of(view, {"providerKey", "provider_key"})},
      {"providerModel", text_of(view, {"providerModel", "provider_model"})},
      {"queueMode", text_of(view, {"queueMode", "queue_mode"})},
      {"recentEvents", std::move(recent_events)},
      {"result", result_diagnostics(member_of(view, "result"))},
      {"source", text_of(view, {"source"})},
      {"status", text_of(view, {"status"})},
      {"updatedAt", text_of(view, {"updatedAt", "updated_at"})},
  };
}

Result<Json> product_video_runtime_tasks(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::vector<const RuntimeTask*> tasks;
    for (const RuntimeTask& task : store_list<RuntimeTask>(store))
      if (is_product_video_task(task)) tasks.push_back(&task);
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const RuntimeTask* a, const RuntimeTask* b) { return a->updated_at > b->updated_at; });
    if (tasks.size() > kMaxTasks) tasks.resize(kMaxTasks);

    std::set<std::string_view> kept_ids;
    for (const RuntimeTask* task : tasks) kept_ids.insert(task->id);
    std::vector<const RuntimeTrace*> traces;
    for (const RuntimeTrace& trace : store_list<RuntimeTrace>(store))
      if (kept_ids.count(trace.task_id)) traces.push_back(&trace);
    std::stable_sort(traces.begin(), traces.end(),
                     [](const RuntimeTrace* a, const RuntimeTrace* b) { return a->created_at > b->created_at; });
    if (traces.size() > kMaxTraces) traces.resize(kMaxTraces);

    Json items = Json::array();
    for (const RuntimeTask* task : tasks) items.push_back(runtime_task_diagnostics(*task));
    Json trace_items = Json::array();
    for (const RuntimeTrace* trace : traces) trace_items.push_back(runtime_trace_diagnostics(*trace));
    return Json{{"items", std::move(items)},
                {"taskCount", tasks.size()},
                {"traceCount", traces.size()},
                {"traces", std::move(trace_items)}};
  });
}

Result<std::set<std::string>> linked_product_video_job_ids(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::set<std::string> ids;
    for (const RuntimeTask& task : store_list<RuntimeTask>(store)) {
      if (!is_product_video_task(task)) continue;
      if (auto job_id = text_value_of(task.metadata, {"jobId", "job_id"})) ids.insert(*job_id);
      Json listed = value_of(task.metadata, {"mediaJobIds", "media_job_ids"});
      if (!listed.is_array()) continue;
      for (const Json& item : listed) {
        if (!item.is_string()) continue;
        std::string id = trim_text(item.get_ref<const std::string&>());
        if (!id.empty()) ids.insert(std::move(id));
      }
    }
    return ids;
  });
}

Json product_video_media_job_section(const Result<Json>& listed, const std::set<std::string>& linked,
                                     const MediaJobViewLoader& load_unlisted) {
  if (!listed.ok()) return error_section(listed.error());
  std::vector<const Json*> chosen_views;
  std::vector<Json> loaded_views;
  std::set<std::string> chosen_ids;

  const Json& items = member_of(*listed, "items");
  if (items.is_array()) {
    for (const Json& item : items) {
      auto job_id = text_value_of(item, {"jobId", "id"});
      if (!job_id) continue;
      bool is_linked = linked.count(*job_id) > 0;
      auto kind = text_value_of(item, {"kind"});
      bool is_video = kind == "video" || kind == "video_sequence";
      bool chosen = is_linked || (is_video && chosen_views.size() < kMaxRecentVideoJobs);
      if (!chosen || !chosen_ids.insert(*job_id).second) continue;
      chosen_views.push_back(&item);
    }
  }
  for (const std::string& id : linked) {
    if (chosen_ids.count(id)) continue;
    auto view = load_unlisted(id);
    if (!view) continue;
    chosen_ids.insert(id);
    loaded_views.push_back(std::move(*view));
  }
  for (const Json& view : loaded_views) chosen_views.push_back(&view);
  if (chosen_views.size() > kMaxJobs) chosen_views.resize(kMaxJobs);

  Json out_items = Json::array();
  for (const Json* view : chosen_views) out_items.push_back(media_job_diagnostics(*view));
  size_t job_count = out_items.size();
  return Json{{"items", std::move(out_items)}, {"jobCount", job_count}, {"linkedJobCount", linked.size()}};
}

Result<Json> product_video_diagnostics(const AppState& state) {
  std::string captured_at = now_millis_text();
  auto tasks = product_video_runtime_tasks(state);
  Json runtime_tasks = tasks.ok() ? std::move(tasks).value() : error_section(tasks.error());
  auto linked_ids = linked_product_video_job_ids(state);
  std::set<std::string> linked = linked_ids.ok() ? std::move(linked_ids).value() : std::set<std::string>{};

  auto listed = list_media_jobs(state, Json{{"includeArchived", true}, {"limit", kListedJobs}});
  // The database is opened once, and only when a linked job is missing from the list.
  std::optional<Result<std::shared_ptr<SqliteConnection>>> db;
  MediaJobViewLoader load = [&](const std::string& id) -> std::optional<Json> {
    if (!db) db = open_media_jobs_db(state);
    if (!db->ok()) return std::nullopt;
    auto view = load_media_job_view(*db->value(), id);
    if (!view.ok() || view->is_null()) return std::nullopt;
    return std::move(view).value();
  };
  Json media_jobs = product_video_media_job_section(listed, linked, load);

  return Json{{"capturedAt", captured_at},
              {"mediaJobs", std::move(media_jobs)},
              {"runtimeTasks", std::move(runtime_tasks)}};
}

}  // namespace zarvo
