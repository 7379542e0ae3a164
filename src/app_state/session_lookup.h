// Finding a chat session by its id (whole and exact, the first in store
// order) and counting the rows a session owns in one store list. The caller
// holds the store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "app_state/store_lists.h"
#include "records/chat_records.h"

namespace zarvo {

// The changeable form counts the session it finds as changed (its file and
// index entry are written by the next save).
ChatSessionRecord* find_chat_session(AppStore& store, const std::string& session_id);
const ChatSessionRecord* find_chat_session(const AppStore& store, const std::string& session_id);

// Rows of `Row` whose sessionId is `session_id`.
template <class Row>
int64_t count_session_rows(const AppStore& store, const std::string& session_id) {
  const auto& rows = store_list<Row>(store);
  return std::count_if(rows.begin(), rows.end(), [&](const Row& row) { return row.session_id == session_id; });
}

}  // namespace zarvo
