// Session row groups: one session's messages, transcript records,
// checkpoints and tool results, carried between the store's flat lists and
// the per-session files.
#pragma once

#include <vector>

#include "app_state/app_store.h"
#include "session/session_index.h"

namespace zarvo {

// Moves every row of the four lists out of the store into one group per
// session id, groups in byte order of the ids, rows in store order.
std::vector<SessionRowGroup> group_session_rows(AppStore& store);
// Appends a group's rows to the ends of the store's four lists.
void append_session_rows(AppStore& store, SessionRowGroup&& group);

}  // namespace zarvo
