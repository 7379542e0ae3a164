// One-line host logging for back-end code: debug lines (only while debug
// logging is on), trace lines (always logged, and kept in the store's
// debugLogs while debug logging is on) and timing lines. Never fails.
#pragma once

#include <optional>
#include <string>

namespace zarvo {

struct AppState;

void log_debug(const AppState& state, const std::string& text);
void log_trace(const AppState& state, const std::string& text);
// For code without the application state: uses the published store handle.
void log_trace_static(const std::string& text);
// For code whose state may be missing (null): log_trace_static then.
void log_trace(const AppState* state, const std::string& text);
// "[timing][scope][step] label elapsed=Nms[ | extra]" as a trace line.
void log_timing(const AppState& state, const std::string& scope, const std::string& step, const std::string& label,
                unsigned __int128 start_millis, std::optional<std::string> extra = std::nullopt);

}  // namespace zarvo
