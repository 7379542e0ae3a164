// The product video workflow as a feedback report shows it: the runtime tasks
// that make product videos, their traces, and the media jobs that belong to
// them or ran recently. Everything is bounded and only read: the store and
// the job data are left as they are and no event or log record is written.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/runtime_records.h"

namespace zarvo {

// The snapshot {"capturedAt", "mediaJobs", "runtimeTasks"}. Never an error: a
// section that cannot be read carries {"error": text} in its place.
Result<Json> product_video_diagnostics(const AppState& state);

// {"items", "taskCount", "traceCount", "traces"}: the 20 most recently updated
// product video tasks and the newest 80 of their traces; "状态锁已损坏" when
// the store lock is broken.
Result<Json> product_video_runtime_tasks(const AppState& state);

// The media job ids named by every product video task's metadata.
Result<std::set<std::string>> linked_product_video_job_ids(const AppState& state);

// A "product_generation" task working on video (by source surface, content
// type or runtime mode).
bool is_product_video_task(const RuntimeTask& task);

// Loads one job view by id; nothing when it cannot be loaded or is missing.
using MediaJobViewLoader = std::function<std::optional<Json>(const std::string& job_id)>;

// {"items", "jobCount", "linkedJobCount"} from the listed job views: linked
// jobs of any kind, recent video jobs up to 40, then linked jobs missing from
// the list loaded by id, at most 80 in all; {"error"} when the list failed.
Json product_video_media_job_section(const Result<Json>& listed, const std::set<std::string>& linked,
                                     const MediaJobViewLoader& load_unlisted);

Json runtime_task_diagnostics(const RuntimeTask& task);
Json product_video_metadata_summary(const Json& metadata);
Json runtime_trace_diagnostics(const RuntimeTrace& trace);
Json media_job_diagnostics(const Json& view);
Json artifact_diagnostics(const Json& artifact);

}  // namespace zarvo
