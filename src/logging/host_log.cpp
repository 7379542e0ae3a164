// Host debug, trace and timing lines.
#include "logging/host_log.h"

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/debug_log_lines.h"
#include "logging/logger.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

// Trace lines name URLs whose query strings may carry keys, and answer
// bodies; the store's copy gets the same redaction as the log record.
constexpr size_t kDebugLineLimit = 8000;

std::string stamped(const std::string& text) { return now_millis_text() + " | " + text; }

void keep_debug_line(StoreCell& store, const std::string& line) {
  append_debug_log_line(store, redact_text(line, kDebugLineLimit));
}

void write_trace(const std::string& line) {
  log_event(LogSource::kHost, LogLevel::kInfo, "app.lifecycle", "legacy.trace", line, nullptr, line);
}

}  // namespace

void log_debug(const AppState& state, const std::string& text) {
  // A state without a store has no settings, so debug logging counts as off.
  if (!state.store) return;
  std::string line = stamped(text);
  auto enabled = with_store(state, [](const AppStore& store) {
    const Json& settings = store_settings(store);
    auto it = settings.is_object() ? settings.find(settings_key::kDebugLogEnabled) : settings.end();
    return settings.is_object() && it != settings.end() && it->is_boolean() && it->get<bool>();
  });
  // With a broken store lock the line is still logged.
  if (enabled.ok() && !*enabled) return;
  log_event(LogSource::kHost, LogLevel::kDebug, "app.lifecycle", "legacy.debug", line, nullptr, line);
}

void log_trace(const AppState& state, const std::string& text) {
  std::string line = stamped(text);
  write_trace(line);
  if (state.store) keep_debug_line(*state.store, line);
}

void log_trace_static(const std::string& text) {
  std::string line = stamped(text);
  write_trace(line);
  if (auto store = published_store_handle()) keep_debug_line(*store, line);
}

void log_trace(const AppState* state, const std::string& text) {
  if (state) log_trace(*state, text);
  else log_trace_static(text);
}

void log_timing(const AppState& state, const std::string& scope, const std::string& step, const std::string& label,
                unsigned __int128 start_millis, std::optional<std::string> extra) {
  unsigned __int128 now = now_millis_u128();
  unsigned long long elapsed = now > start_millis ? static_cast<unsigned long long>(now - start_millis) : 0;
  std::string line = "[timing][" + scope + "][" + step + "] " + label + " elapsed=" + std::to_string(elapsed) + "ms";
  if (extra && !trim_view(*extra).empty()) line += " | " + *extra;
  log_trace(state, line);
}

}  // namespace zarvo
