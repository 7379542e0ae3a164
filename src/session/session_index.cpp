// Between a chat session and its entry in the sessions index.
#include "session/session_index.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::optional<std::string> working_directory_of(const Json& metadata) {
  if (!metadata.is_object()) return std::nullopt;
  auto it = metadata.find("workingDirectory");
  if (it == metadata.end() || !it->is_string()) return std::nullopt;
  std::string t = trim_text(it->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

SessionIndexEntry session_index_entry(const ChatSessionRecord& session, int64_t message_count) {
  SessionIndexEntry entry;
  entry.id = session.id;
  entry.title = session.title;
  entry.created_at = session.created_at;
  entry.updated_at = session.updated_at;
  entry.metadata = session.metadata;
  entry.starred = session.starred;
  entry.archived = false;
  entry.message_count = message_count;
  if (session.metadata) entry.working_directory = working_directory_of(*session.metadata);
  return entry;
}

ChatSessionRecord session_from_index_entry(const SessionIndexEntry& entry) {
  ChatSessionRecord s;
  s.id = entry.id;
  s.title = entry.title;
  s.created_at = entry.created_at;
  s.updated_at = entry.updated_at;
  s.metadata = entry.metadata;
  s.starred = entry.starred;
  s.archived = false;
  return s;
}

template struct Codec<SessionIndexEntry>;
template struct Codec<PersistedSessionArtifacts>;

}  // namespace zarvo
