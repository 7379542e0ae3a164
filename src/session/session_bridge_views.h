// How the session bridge shows a chat session: one row per session, and the
// detail with the snapshot, records and runtime tasks. Both only read a store
// their caller has locked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/chat_records.h"
#include "session/session_transcript_file_records.h"

namespace zarvo {

struct AppStore;

Json bridge_session_entry(const AppStore& store, const ChatSessionRecord& session,
                          const std::optional<SessionTranscriptFileMeta>& meta);
// JSON null for an unknown id.
Json bridge_session_detail(const AppStore& store, const std::string& session_id,
                           const std::vector<Json>& background_tasks,
                           const std::optional<SessionTranscriptFileMeta>& meta);

}  // namespace zarvo
