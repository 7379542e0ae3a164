// The store's debug line history.
#include "logging/debug_log_lines.h"

#include "app_state/store_access.h"
#include "app_state/settings_keys.h"

namespace zarvo {

void append_debug_log_line(StoreCell& store, const std::string& line) {
  (void)edit_store_cell(store, [&](AppStore& s) {
    const Json& settings = store_settings(s);
    auto it = settings.is_object() ? settings.find(settings_key::kDebugLogEnabled) : settings.end();
    if (!settings.is_object() || it == settings.end() || !it->is_boolean() || !it->get<bool>()) return;
    std::vector<std::string>& debug_logs = store_list<std::string>(s);
    debug_logs.insert(debug_logs.begin(), line);
    if (debug_logs.size() > 200) debug_logs.resize(200);
  });
}

}  // namespace zarvo
