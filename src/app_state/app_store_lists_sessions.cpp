// The record lists of chat sessions: sessions, messages, contexts, transcript
// records, checkpoints and tool results.
// Their readers, writers and nesting walks are compiled here, apart from the
// store's own.
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

template struct Codec<std::vector<ChatSessionRecord>>;
template struct Codec<std::vector<ChatMessageRecord>>;
template struct Codec<std::vector<ChatSessionContextRecord>>;
template struct Codec<std::vector<SessionTranscriptRecord>>;
template struct Codec<std::vector<SessionCheckpointRecord>>;
template struct Codec<std::vector<SessionToolResultRecord>>;

template size_t deepest_json_member(const std::vector<ChatSessionRecord>&);
template size_t deepest_json_member(const std::vector<ChatMessageRecord>&);
template size_t deepest_json_member(const std::vector<ChatSessionContextRecord>&);
template size_t deepest_json_member(const std::vector<SessionTranscriptRecord>&);
template size_t deepest_json_member(const std::vector<SessionCheckpointRecord>&);
template size_t deepest_json_member(const std::vector<SessionToolResultRecord>&);

}  // namespace zarvo
