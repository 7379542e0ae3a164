#include "knowledge/source_shown_name.h"

#include "app_state/app_store.h"
#include "app_state/store_access.h"

namespace zarvo {

std::string shown_source_name(const std::vector<SpaceRecord>& spaces, const std::string& name) {
  constexpr std::string_view kJoin = " · ";
  const size_t cut = name.rfind(kJoin);
  if (cut == std::string::npos) return name;
  const std::string id = name.substr(cut + kJoin.size());
  for (const SpaceRecord& space : spaces)
    if (space.id == id) return space.name.empty() ? name : name.substr(0, cut + kJoin.size()) + space.name;
  return name;
}

Result<std::vector<SpaceRecord>> store_spaces(AppState& state) {
  return with_store(state, [](const AppStore& store) { return store.spaces; });
}

Result<std::string> shown_source_name(AppState& state, const std::string& name) {
  return with_store(state, [&](const AppStore& store) { return shown_source_name(store.spaces, name); });
}

}  // namespace zarvo
