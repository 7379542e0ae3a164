// The store's debug line history.
#include "agent_host/debug_log_lines.h"

#include "app_state/app_store.h"
#include "app_state/settings_keys.h"

namespace zarvo {

void append_debug_log_line(StoreCell& store, const std::string& line) {
  (void)store.with([&](AppStore& s) {
    auto it = s.settings.is_object() ? s.settings.find(settings_key::kDebugLogEnabled) : s.settings.end();
    if (!s.settings.is_object() || it == s.settings.end() || !it->is_boolean() || !it->get<bool>()) return;
    s.debug_logs.insert(s.debug_logs.begin(), line);
    if (s.debug_logs.size() > 200) s.debug_logs.resize(200);
  });
}

}  // namespace zarvo
