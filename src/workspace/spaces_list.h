// The spaces as other subsystems use them: the list with the active space,
// and the creation of a new space, which becomes the active one.
#pragma once

#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// {"spaces": [SpaceRecord...] in stored order, "activeSpaceId": text}, read
// under the store lock ("状态锁已损坏" when it is broken).
Result<Json> list_spaces(const AppState& state);

// Creates a space named by the trimmed name ("品牌空间名称不能为空" when
// blank, refused over 256 characters), makes it active, points the
// workspace root at its new folders, reads them into the store and, once
// that is on the disk, when `send_event`, sends "space:changed". Answers
// {"success": true, "space": {..., "kind": "brand"}, "activeSpaceId"}. A
// failure after the record was added (a write the disk refused among them)
// takes the space back: the space left is active again, read into the store.
Result<Json> create_space(AppState& state, std::string_view name, bool send_event);

}  // namespace zarvo
