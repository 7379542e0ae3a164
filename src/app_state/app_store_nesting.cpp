// How deeply the store's free JSON members nest: the walk over the store's own
// members, compiled once here.
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

// Each record list's walk is compiled once, family by family, in
// app_store_lists_*.cpp.
extern template size_t deepest_json_member(const std::vector<CollabSessionRecord>&);
extern template size_t deepest_json_member(const std::vector<CollabMemberRecord>&);
extern template size_t deepest_json_member(const std::vector<CollabTaskRecord>&);
extern template size_t deepest_json_member(const std::vector<CollabMailboxMessageRecord>&);
extern template size_t deepest_json_member(const std::vector<CollabProgressReportRecord>&);
extern template size_t deepest_json_member(const std::vector<ReviewDocketRecord>&);
extern template size_t deepest_json_member(const std::vector<ReviewDecisionRecord>&);
extern template size_t deepest_json_member(const std::vector<CliToolRecord>&);
extern template size_t deepest_json_member(const std::vector<CliEnvironmentRecord>&);
extern template size_t deepest_json_member(const std::vector<CliToolManifestRecord>&);
extern template size_t deepest_json_member(const std::vector<CliExecutionRecord>&);
extern template size_t deepest_json_member(const std::vector<CliEscalationRequestRecord>&);
extern template size_t deepest_json_member(const std::vector<CliVerificationRecord>&);
extern template size_t deepest_json_member(const std::vector<ManuscriptWriteProposalRecord>&);
extern template size_t deepest_json_member(const std::vector<YoutubeVideoRecord>&);
extern template size_t deepest_json_member(const std::vector<KnowledgeNoteRecord>&);
extern template size_t deepest_json_member(const std::vector<KnowledgeAuthorRecord>&);
extern template size_t deepest_json_member(const std::vector<DocumentKnowledgeSourceRecord>&);
extern template size_t deepest_json_member(const std::vector<UserMemoryRecord>&);
extern template size_t deepest_json_member(const std::vector<MemoryHistoryRecord>&);
extern template size_t deepest_json_member(const std::vector<McpServerRecord>&);
extern template size_t deepest_json_member(const std::vector<RuntimeHookRecord>&);
extern template size_t deepest_json_member(const std::vector<SkillRecord>&);
extern template size_t deepest_json_member(const std::vector<SpaceRecord>&);
extern template size_t deepest_json_member(const std::vector<SubjectRecord>&);
extern template size_t deepest_json_member(const std::vector<SubjectCategory>&);
extern template size_t deepest_json_member(const std::vector<AdvisorRecord>&);
extern template size_t deepest_json_member(const std::vector<AdvisorVideoRecord>&);
extern template size_t deepest_json_member(const std::vector<ChatRoomRecord>&);
extern template size_t deepest_json_member(const std::vector<ChatRoomMessageRecord>&);
extern template size_t deepest_json_member(const std::vector<WechatOfficialBindingRecord>&);
extern template size_t deepest_json_member(const std::vector<EmbeddingCacheRecord>&);
extern template size_t deepest_json_member(const std::vector<SimilarityCacheRecord>&);
extern template size_t deepest_json_member(const std::vector<WanderHistoryRecord>&);
extern template size_t deepest_json_member(const std::vector<ArchiveProfileRecord>&);
extern template size_t deepest_json_member(const std::vector<ArchiveSampleRecord>&);
extern template size_t deepest_json_member(const std::vector<WorkItemRecord>&);
extern template size_t deepest_json_member(const std::vector<RuntimeTask>&);
extern template size_t deepest_json_member(const std::vector<RuntimeTrace>&);
extern template size_t deepest_json_member(const std::vector<AgentRunRecord>&);
extern template size_t deepest_json_member(const std::vector<AgentRunEventRecord>&);
extern template size_t deepest_json_member(const std::vector<AgentRunLogRecord>&);
extern template size_t deepest_json_member(const BoxedList<TorvaneJobDefinitionRecord>&);
extern template size_t deepest_json_member(const std::vector<TorvaneJobExecutionRecord>&);
extern template size_t deepest_json_member(const std::vector<MediaAssetRecord>&);
extern template size_t deepest_json_member(const std::vector<CoverAssetRecord>&);
extern template size_t deepest_json_member(const std::vector<ChatSessionRecord>&);
extern template size_t deepest_json_member(const std::vector<ChatMessageRecord>&);
extern template size_t deepest_json_member(const std::vector<ChatSessionContextRecord>&);
extern template size_t deepest_json_member(const std::vector<SessionTranscriptRecord>&);
extern template size_t deepest_json_member(const std::vector<SessionCheckpointRecord>&);
extern template size_t deepest_json_member(const std::vector<SessionToolResultRecord>&);

size_t app_store_json_nesting(const AppStore& store) { return deepest_json_member(store); }

}  // namespace zarvo
