// A chat session's context compaction and its figures: the digest of the
// older dialog messages kept beside the 8 most recent ones, the statistics
// against the compaction threshold, and the summary texts of a session. The
// caller holds the store lock; only the compaction changes the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json_write.h"
#include "records/session_context_record.h"

namespace zarvo {

struct AppStore;

// One compaction check: qualifying sessions get their record rebuilt (and
// returned), others lose every record of theirs.
std::optional<ChatSessionContextRecord> archived_replies_digest(AppStore& store, const std::string& session_id,
                                                                const std::string& summary_source, bool force);
Json session_context_stats(const AppStore& store, const std::string& session_id);
// The session's record as a JSON object, or null.
Json session_context_summary(const AppStore& store, const std::string& session_id);
std::string first_user_message_text(const AppStore& store, const std::string& session_id);
uint64_t count_session_dialog_messages(const AppStore& store, const std::string& session_id);
// The setting "torvane_compact_target_tokens", at least 16,000; 256,000 when
// unset or unreadable.
int64_t session_compact_threshold(const AppStore& store);

}  // namespace zarvo
