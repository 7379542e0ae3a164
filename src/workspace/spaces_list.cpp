// Listing the spaces.
#include "workspace/spaces_list.h"

#include "app_state/store_access.h"
#include "workspace/space_record.h"

namespace zarvo {

Result<Json> list_spaces(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    Json spaces = Json::array();
    for (const auto& space : store_list<SpaceRecord>(store)) spaces.push_back(record_to_value(space));
    return Json{{"spaces", std::move(spaces)}, {"activeSpaceId", store_active_space_id(store)}};
  });
}

}  // namespace zarvo
