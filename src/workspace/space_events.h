// The front-end event "space:changed": the active space changed, or the
// active space was renamed.
#pragma once

#include <string>

namespace zarvo {

// {"spaceId": id, "activeSpaceId": id}
void emit_space_changed(const std::string& space_id);
// {"spaceId": id, "activeSpaceId": id, "spaceName": name, "changeType": "rename"}
void emit_space_renamed(const std::string& space_id, const std::string& name);

}  // namespace zarvo
