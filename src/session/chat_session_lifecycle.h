// Creating, renaming, re-describing, forking, binding and deleting chat
// sessions, and resolving "latest". Every operation works on a store its
// caller has locked; none takes the lock, schedules a save or writes a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"

namespace zarvo {

struct AppStore;

struct ChatSessionFork {
  ChatSessionRecord session;
  int64_t transcript_count = 0;
  int64_t checkpoint_count = 0;
};

// The trimmed title, or "New Chat" when nothing is left.
std::string normalize_session_title(const std::string& title);

ChatSessionRecord create_chat_session(AppStore& store, const std::string& title, std::optional<Json> metadata);
std::optional<ChatSessionRecord> rename_chat_session(AppStore& store, const std::string& session_id,
                                                     const std::string& title);
bool set_chat_session_metadata(AppStore& store, const std::string& session_id, std::optional<Json> metadata);
ChatSessionRecord create_context_bound_session(AppStore& store, const std::string& context_type,
                                               const std::string& context_id, const std::string& title,
                                               const std::optional<std::string>& initial_context);
ChatSessionRecord ensure_context_session(AppStore& store, const std::string& context_type,
                                         const std::string& context_id, const std::string& title,
                                         const std::optional<std::string>& initial_context);
std::optional<ChatSessionFork> fork_chat_session(AppStore& store, const std::string& session_id);
void delete_chat_session_records(AppStore& store, const std::string& session_id);
std::optional<std::string> resolve_session_id_or_latest(const AppStore& store,
                                                        const std::optional<std::string>& session_id);

}  // namespace zarvo
