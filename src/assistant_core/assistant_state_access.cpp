// Reading the daemon's record and normalising its endpoint paths.
#include "assistant_core/assistant_state_access.h"

#include "app_state/store_access.h"
#include "helpers/text_basics.h"

namespace zarvo {

Result<AssistantStateRecord> read_assistant_state(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_assistant_state(store); });
}

std::string normalize_endpoint_path(const std::optional<std::string>& value, std::string_view fallback) {
  std::string path = value ? trim_text(*value) : std::string();
  if (path.empty()) path = std::string(fallback);
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  if (path.size() > 1) {
    while (!path.empty() && path.back() == '/') path.pop_back();
  }
  return path;
}

}  // namespace zarvo
