// The logs and debug channels: logging status, recent lines, the logs
// folder, renderer records, upload consent and the diagnostic reports.
#pragma once

#include <cstdint>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// `limit` clamped to 1..200 when it is an integer that fits 64 bits; else 50.
int64_t recent_lines_limit(const Json& payload);

Result<Json> logs_get_status(AppState& state, const Json& payload);
Result<Json> logs_get_recent(AppState& state, const Json& payload);
Result<Json> logs_open_dir(AppState& state, const Json& payload);
Result<Json> logs_append_renderer(AppState& state, const Json& payload);
Result<Json> logs_set_upload_consent(AppState& state, const Json& payload);
Result<Json> logs_list_pending_reports(AppState& state, const Json& payload);
Result<Json> logs_export_bundle(AppState& state, const Json& payload);
Result<Json> logs_upload_report(AppState& state, const Json& payload);
Result<Json> logs_dismiss_report(AppState& state, const Json& payload);
Result<Json> logs_create_feedback_report(AppState& state, const Json& payload);
Result<Json> debug_get_runtime_summary(AppState& state, const Json& payload);

}  // namespace zarvo
