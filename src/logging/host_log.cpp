// Host debug, trace and timing lines.
#include "logging/host_log.h"

#include "agent_host/debug_log_lines.h"
#include "app_state/store_access.h"
#include "helpers/time_ids.h"
#include "logging/logger.h"
#include "logging/text_chars.h"

namespace zarvo {

namespace {

std::string stamped(const std::string& text) { return now_millis_text() + " | " + text; }

void write_trace(const std::string& line) {
  log_event(LogSource::kHost, LogLevel::kInfo, "app.lifecycle", "legacy.trace", line, nullptr, line);
}

}  // namespace

void log_debug(const AppState& state, const std::string& text) {
  std::string line = stamped(text);
  auto enabled = with_store(state, [](const AppStore& store) {
    auto it = store.settings.is_object() ? store.settings.find("debug_log_enabled") : store.settings.end();
    return store.settings.is_object() && it != store.settings.end() && it->is_boolean() && it->get<bool>();
  });
  // With a broken store lock the line is still logged.
  if (enabled.ok() && !*enabled) return;
  log_event(LogSource::kHost, LogLevel::kDebug, "app.lifecycle", "legacy.debug", line, nullptr, line);
}

void log_trace(const AppState& state, const std::string& text) {
  std::string line = stamped(text);
  write_trace(line);
  if (state.store) append_debug_log_line(*state.store, line);
}

void log_trace_static(const std::string& text) {
  std::string line = stamped(text);
  write_trace(line);
  if (auto store = published_store_handle()) append_debug_log_line(*store, line);
}

void log_timing(const AppState& state, const std::string& scope, const std::string& step, const std::string& label,
                unsigned __int128 start_millis, std::optional<std::string> extra) {
  unsigned __int128 now = now_millis_u128();
  unsigned long long elapsed = now > start_millis ? static_cast<unsigned long long>(now - start_millis) : 0;
  std::string line = "[timing][" + scope + "][" + step + "] " + label + " elapsed=" + std::to_string(elapsed) + "ms";
  if (extra && !log_text::trim_unicode(*extra).empty()) line += " | " + *extra;
  log_trace(state, line);
}

}  // namespace zarvo
