#include "runtime/collab_runtime/collab_values.h"

namespace zarvo {

Json collab_session_snapshot_to_value(const CollabSessionSnapshot& snapshot) {
  return Json{{"session", record_to_value(snapshot.session)},
              {"members", collab_values(snapshot.members)},
              {"tasks", collab_values(snapshot.tasks)},
              {"mailbox", collab_values(snapshot.mailbox)},
              {"reports", collab_values(snapshot.reports)}};
}

}  // namespace zarvo
