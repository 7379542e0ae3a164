// Finding or creating a chat session in the store's list, and the context
// type a session id names ("context-session:<type>:…", "file-session:…").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/chat_records.h"

namespace zarvo {

// "context-session:<type>[:…]" gives the trimmed type when it is not blank;
// an id beginning "file-session:" gives "file"; anything else none.
std::optional<std::string> context_type_from_session_id(const std::string& session_id);

struct FoundOrCreatedSession {
  // Index in the list; stays valid until the list changes.
  size_t index = 0;
  bool created = false;
};

// The session with this id, or a new one appended ("session-<ms>" id when
// none is given; the title when not blank, else "New Chat").
FoundOrCreatedSession new_chat_session_record(std::vector<ChatSessionRecord>& sessions,
                                              const std::optional<std::string>& session_id,
                                              const std::optional<std::string>& title);

}  // namespace zarvo
