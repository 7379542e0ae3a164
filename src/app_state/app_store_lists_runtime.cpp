// The record lists of background work: runtime tasks and traces, agent runs,
// scheduled jobs and media assets.
// Their readers, writers and nesting walks are compiled here, apart from the
// store's own.
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

template struct Codec<std::vector<RuntimeTask>>;
template struct Codec<std::vector<RuntimeTrace>>;
template struct Codec<std::vector<AgentRunRecord>>;
template struct Codec<std::vector<AgentRunEventRecord>>;
template struct Codec<std::vector<AgentRunLogRecord>>;
template struct Codec<std::vector<TorvaneJobDefinitionRecord>>;
template struct Codec<BoxedList<TorvaneJobDefinitionRecord>>;
template struct Codec<std::vector<TorvaneJobExecutionRecord>>;
template struct Codec<std::vector<MediaAssetRecord>>;
template struct Codec<std::vector<CoverAssetRecord>>;

template size_t deepest_json_member(const std::vector<RuntimeTask>&);
template size_t deepest_json_member(const std::vector<RuntimeTrace>&);
template size_t deepest_json_member(const std::vector<AgentRunRecord>&);
template size_t deepest_json_member(const std::vector<AgentRunEventRecord>&);
template size_t deepest_json_member(const std::vector<AgentRunLogRecord>&);
template size_t deepest_json_member(const BoxedList<TorvaneJobDefinitionRecord>&);
template size_t deepest_json_member(const std::vector<TorvaneJobExecutionRecord>&);
template size_t deepest_json_member(const std::vector<MediaAssetRecord>&);
template size_t deepest_json_member(const std::vector<CoverAssetRecord>&);

}  // namespace zarvo
