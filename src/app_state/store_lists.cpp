// The store accessors: each list is found by its element kind in the
// store's own field table, so a new list needs only its line below.
#include "app_state/store_lists.h"

#include "app_state/app_store.h"

namespace zarvo {

namespace {

// Calls fn(member) for each member of the store that is a std::vector<T>.
template <class T, class Fn>
constexpr void for_each_list_of(Fn&& fn) {
  std::apply(
      [&](const auto&... f) {
        auto pick = [&](const auto& one) {
          if constexpr (std::is_same_v<typename std::decay_t<decltype(one)>::Type, std::vector<T>>) fn(one.member);
        };
        (pick(f), ...);
      },
      AppStore::record_fields());
}

template <class T>
consteval int list_member_count() {
  int count = 0;
  for_each_list_of<T>([&](auto) { ++count; });
  return count;
}

template <class T>
consteval std::vector<T> AppStore::*list_member() {
  static_assert(list_member_count<T>() == 1, "a store list kind names exactly one member");
  std::vector<T> AppStore::*found = nullptr;
  for_each_list_of<T>([&](auto member) { found = member; });
  return found;
}

}  // namespace

template <class T>
std::vector<T>& store_list(AppStore& store) {
  return store.*list_member<T>();
}
template <class T>
const std::vector<T>& store_list(const AppStore& store) {
  return store.*list_member<T>();
}

#define ZARVO_STORE_LIST(T)                                 \
  template std::vector<T>& store_list<T>(AppStore & store); \
  template const std::vector<T>& store_list<T>(const AppStore& store);

ZARVO_STORE_LIST(SpaceRecord)
ZARVO_STORE_LIST(SubjectRecord)
ZARVO_STORE_LIST(SubjectCategory)
ZARVO_STORE_LIST(AdvisorRecord)
ZARVO_STORE_LIST(AdvisorVideoRecord)
ZARVO_STORE_LIST(ChatRoomRecord)
ZARVO_STORE_LIST(ChatRoomMessageRecord)
ZARVO_STORE_LIST(WechatOfficialBindingRecord)
ZARVO_STORE_LIST(EmbeddingCacheRecord)
ZARVO_STORE_LIST(SimilarityCacheRecord)
ZARVO_STORE_LIST(WanderHistoryRecord)
ZARVO_STORE_LIST(ChatSessionRecord)
ZARVO_STORE_LIST(ChatMessageRecord)
ZARVO_STORE_LIST(ChatSessionContextRecord)
ZARVO_STORE_LIST(ManuscriptWriteProposalRecord)
ZARVO_STORE_LIST(YoutubeVideoRecord)
ZARVO_STORE_LIST(KnowledgeNoteRecord)
ZARVO_STORE_LIST(KnowledgeAuthorRecord)
ZARVO_STORE_LIST(DocumentKnowledgeSourceRecord)
ZARVO_STORE_LIST(SessionTranscriptRecord)
ZARVO_STORE_LIST(SessionCheckpointRecord)
ZARVO_STORE_LIST(SessionToolResultRecord)
ZARVO_STORE_LIST(RuntimeTask)
ZARVO_STORE_LIST(RuntimeTrace)
ZARVO_STORE_LIST(AgentRunRecord)
ZARVO_STORE_LIST(AgentRunEventRecord)
ZARVO_STORE_LIST(AgentRunLogRecord)
ZARVO_STORE_LIST(CollabSessionRecord)
ZARVO_STORE_LIST(CollabMemberRecord)
ZARVO_STORE_LIST(CollabTaskRecord)
ZARVO_STORE_LIST(CollabMailboxMessageRecord)
ZARVO_STORE_LIST(CollabProgressReportRecord)
ZARVO_STORE_LIST(ReviewDocketRecord)
ZARVO_STORE_LIST(ReviewDecisionRecord)
ZARVO_STORE_LIST(CliToolRecord)
ZARVO_STORE_LIST(CliEnvironmentRecord)
ZARVO_STORE_LIST(CliToolManifestRecord)
ZARVO_STORE_LIST(CliExecutionRecord)
ZARVO_STORE_LIST(CliEscalationRequestRecord)
ZARVO_STORE_LIST(CliVerificationRecord)
ZARVO_STORE_LIST(std::string)
ZARVO_STORE_LIST(ArchiveProfileRecord)
ZARVO_STORE_LIST(ArchiveSampleRecord)
ZARVO_STORE_LIST(UserMemoryRecord)
ZARVO_STORE_LIST(MemoryHistoryRecord)
ZARVO_STORE_LIST(McpServerRecord)
ZARVO_STORE_LIST(RuntimeHookRecord)
ZARVO_STORE_LIST(SkillRecord)
ZARVO_STORE_LIST(TorvaneJobDefinitionRecord)
ZARVO_STORE_LIST(TorvaneJobExecutionRecord)
ZARVO_STORE_LIST(MediaAssetRecord)
ZARVO_STORE_LIST(CoverAssetRecord)
ZARVO_STORE_LIST(WorkItemRecord)

#undef ZARVO_STORE_LIST

Json& store_settings(AppStore& store) { return store.settings; }
const Json& store_settings(const AppStore& store) { return store.settings; }

std::string& store_active_space_id(AppStore& store) { return store.active_space_id; }
const std::string& store_active_space_id(const AppStore& store) { return store.active_space_id; }

std::shared_ptr<const AppStore> snapshot_app_store(const AppStore& store) {
  return std::make_shared<const AppStore>(store);
}

}  // namespace zarvo
