// The record lists of knowledge and extensions: manuscripts, videos, notes,
// authors, document sources, memories, MCP servers, hooks and skills.
// Their readers, writers and nesting walks are compiled here, apart from the
// store's own.
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

template struct Codec<std::vector<ManuscriptWriteProposalRecord>>;
template struct Codec<std::vector<YoutubeVideoRecord>>;
template struct Codec<std::vector<KnowledgeNoteRecord>>;
template struct Codec<std::vector<KnowledgeAuthorRecord>>;
template struct Codec<std::vector<DocumentKnowledgeSourceRecord>>;
template struct Codec<std::vector<UserMemoryRecord>>;
template struct Codec<std::vector<MemoryHistoryRecord>>;
template struct Codec<std::vector<McpServerRecord>>;
template struct Codec<std::vector<RuntimeHookRecord>>;
template struct Codec<std::vector<SkillRecord>>;

template size_t deepest_json_member(const std::vector<ManuscriptWriteProposalRecord>&);
template size_t deepest_json_member(const std::vector<YoutubeVideoRecord>&);
template size_t deepest_json_member(const std::vector<KnowledgeNoteRecord>&);
template size_t deepest_json_member(const std::vector<KnowledgeAuthorRecord>&);
template size_t deepest_json_member(const std::vector<DocumentKnowledgeSourceRecord>&);
template size_t deepest_json_member(const std::vector<UserMemoryRecord>&);
template size_t deepest_json_member(const std::vector<MemoryHistoryRecord>&);
template size_t deepest_json_member(const std::vector<McpServerRecord>&);
template size_t deepest_json_member(const std::vector<RuntimeHookRecord>&);
template size_t deepest_json_member(const std::vector<SkillRecord>&);

}  // namespace zarvo
