// Where the chat sessions looked up by id stand in the store's session list,
// kept beside the list so a lookup of a known session costs one comparison,
// not a walk over every session. Never stored: the store holds it as an
// UnsavedIndex (a copy or a moved-from store starts empty). A position is
// trusted only when the row there still has the id; otherwise the list is
// walked and the position noted again. Its own lock guards it, since a
// store snapshot may be read on several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/chat_records.h"

namespace zarvo {

struct SessionIdIndex {
  std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
  std::unordered_map<std::string, size_t> positions;
};

// The position of the first session with this id, or none.
std::optional<size_t> indexed_session_position(SessionIdIndex& index, const std::vector<ChatSessionRecord>& sessions,
                                               const std::string& session_id);

}  // namespace zarvo
