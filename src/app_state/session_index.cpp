// Between a chat session and its entry in the sessions index.
#include "app_state/session_index.h"

#include <tuple>
#include <utility>

#include "helpers/json_members.h"

namespace zarvo {

namespace {

// The members a session and its index entry have in common, copied the same
// way in both directions.
constexpr auto kSharedMembers = std::tuple{
    std::pair{&ChatSessionRecord::id, &SessionIndexEntry::id},
    std::pair{&ChatSessionRecord::title, &SessionIndexEntry::title},
    std::pair{&ChatSessionRecord::created_at, &SessionIndexEntry::created_at},
    std::pair{&ChatSessionRecord::updated_at, &SessionIndexEntry::updated_at},
    std::pair{&ChatSessionRecord::metadata, &SessionIndexEntry::metadata},
    std::pair{&ChatSessionRecord::starred, &SessionIndexEntry::starred},
};

}  // namespace

SessionIndexEntry session_index_entry(const ChatSessionRecord& session, int64_t message_count) {
  SessionIndexEntry entry;
  std::apply([&](const auto&... m) { ((entry.*m.second = session.*m.first), ...); }, kSharedMembers);
  // The entry's own mark says the session was taken out of the store, its
  // file moved to "archived": a session of the store never has it. A session
  // the app archived where it stands (a finished brand analysis) keeps that
  // mark through its time alone.
  entry.archived = false;
  if (session.archived) entry.archived_at = session.archived_at;
  entry.message_count = message_count;
  if (session.metadata) entry.working_directory = json_non_empty_string(*session.metadata, "workingDirectory");
  return entry;
}

ChatSessionRecord session_from_index_entry(const SessionIndexEntry& entry) {
  ChatSessionRecord session;
  std::apply([&](const auto&... m) { ((session.*m.first = entry.*m.second), ...); }, kSharedMembers);
  // Only a session archived where it stands is ever loaded with a time.
  session.archived = !entry.archived && entry.archived_at.has_value();
  if (session.archived) session.archived_at = entry.archived_at;
  return session;
}

template struct Codec<SessionIndexEntry>;
template struct Codec<PersistedSessionArtifacts>;

}  // namespace zarvo
