// Sending "space:changed" through the event sink (a failed send is ignored).
#include "workspace/space_events.h"

#include "events/event_sink.h"

namespace zarvo {

void emit_space_changed(const std::string& space_id) {
  emit_event("space:changed", Json{{"spaceId", space_id}, {"activeSpaceId", space_id}});
}

void emit_space_renamed(const std::string& space_id, const std::string& name) {
  emit_event("space:changed",
             Json{{"spaceId", space_id}, {"activeSpaceId", space_id}, {"spaceName", name}, {"changeType", "rename"}});
}

}  // namespace zarvo
