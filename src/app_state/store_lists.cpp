// The store accessors: one pair per list of the store, so a new list needs
// only its line below.
#include "app_state/store_lists.h"

#include <algorithm>
#include <type_traits>

#include "app_state/app_store.h"
#include "app_state/list_change_account.h"
#include "app_state/job_definition_generation.h"
#include "app_state/job_definition_index.h"
#include "app_state/job_execution_index.h"
#include "app_state/scheduled_task_index.h"
#include "app_state/session_rows.h"
#include "app_state/store_list_texts.h"

namespace zarvo {

// Every list of the store, with its element kind.
#define ZARVO_STORE_LISTS(X) \
  X(SpaceRecord, spaces) \
  X(SubjectRecord, subjects) \
  X(SubjectCategory, categories) \
  X(AdvisorRecord, advisors) \
  X(AdvisorVideoRecord, advisor_videos) \
  X(ChatRoomRecord, chat_rooms) \
  X(ChatRoomMessageRecord, chatroom_messages) \
  X(WechatOfficialBindingRecord, wechat_official_bindings) \
  X(EmbeddingCacheRecord, embedding_cache) \
  X(SimilarityCacheRecord, similarity_cache) \
  X(WanderHistoryRecord, wander_history) \
  X(ChatSessionRecord, chat_sessions) \
  X(ChatMessageRecord, chat_messages) \
  X(ChatSessionContextRecord, session_context_records) \
  X(ManuscriptWriteProposalRecord, manuscript_write_proposals) \
  X(YoutubeVideoRecord, youtube_videos) \
  X(KnowledgeNoteRecord, knowledge_notes) \
  X(KnowledgeAuthorRecord, knowledge_authors) \
  X(DocumentKnowledgeSourceRecord, document_sources) \
  X(SessionTranscriptRecord, session_transcript_records) \
  X(SessionCheckpointRecord, session_checkpoints) \
  X(SessionToolResultRecord, session_tool_results) \
  X(RuntimeTask, runtime_tasks) \
  X(RuntimeTrace, runtime_task_traces) \
  X(AgentRunRecord, agent_runs) \
  X(AgentRunEventRecord, agent_run_events) \
  X(AgentRunLogRecord, agent_run_logs) \
  X(CollabSessionRecord, collab_sessions) \
  X(CollabMemberRecord, collab_members) \
  X(CollabTaskRecord, collab_tasks) \
  X(CollabMailboxMessageRecord, collab_mailbox_messages) \
  X(CollabProgressReportRecord, collab_progress_reports) \
  X(ReviewDocketRecord, review_dockets) \
  X(ReviewDecisionRecord, review_decisions) \
  X(CliToolRecord, cli_tools) \
  X(CliEnvironmentRecord, cli_environments) \
  X(CliToolManifestRecord, cli_manifests) \
  X(CliExecutionRecord, cli_executions) \
  X(CliEscalationRequestRecord, cli_escalations) \
  X(CliVerificationRecord, cli_verifications) \
  X(std::string, debug_logs) \
  X(ArchiveProfileRecord, archive_profiles) \
  X(ArchiveSampleRecord, archive_samples) \
  X(UserMemoryRecord, memories) \
  X(MemoryHistoryRecord, memory_history) \
  X(McpServerRecord, mcp_servers) \
  X(RuntimeHookRecord, runtime_hooks) \
  X(SkillRecord, skills) \
  X(TorvaneJobDefinitionRecord, torvane_job_definitions) \
  X(TorvaneJobExecutionRecord, torvane_job_executions) \
  X(MediaAssetRecord, media_assets) \
  X(CoverAssetRecord, cover_assets) \
  X(WorkItemRecord, work_items)

namespace {

template <class T>
struct ListTag {};

#define ZARVO_LIST_OF(T, member) \
  StoreList<T>& list_of(AppStore& store, ListTag<T>) { return store.member; } \
  const StoreList<T>& list_of(const AppStore& store, ListTag<T>) { return store.member; }
ZARVO_STORE_LISTS(ZARVO_LIST_OF)
#undef ZARVO_LIST_OF

// The lists a chat session owns: a change through the plain accessor does not
// say which session it touched, so every session counts as changed.
template <class T>
constexpr bool kSessionList =
    std::is_same_v<T, ChatSessionRecord> || std::is_same_v<T, ChatMessageRecord> ||
    std::is_same_v<T, ChatSessionContextRecord> || std::is_same_v<T, SessionTranscriptRecord> ||
    std::is_same_v<T, SessionCheckpointRecord> || std::is_same_v<T, SessionToolResultRecord>;

// The agent run lists' numbers in their generation's account.
template <class T>
constexpr int kAgentRunList = std::is_same_v<T, AgentRunRecord>        ? kAgentRunsList
                              : std::is_same_v<T, AgentRunEventRecord> ? kAgentRunEventsList
                              : std::is_same_v<T, AgentRunLogRecord>   ? kAgentRunLogsList
                                                                       : -1;

template <class T>
constexpr bool kTorvaneList =
    std::is_same_v<T, TorvaneJobDefinitionRecord> || std::is_same_v<T, TorvaneJobExecutionRecord>;

// The collaboration lists a review decision changes.
template <class T>
constexpr bool kCollabAccountedList = std::is_same_v<T, CollabTaskRecord> || std::is_same_v<T, ReviewDocketRecord> ||
                                      std::is_same_v<T, ReviewDecisionRecord>;

// The CLI runtime's lists a run changes.
template <class T>
constexpr bool kCliAccountedList = std::is_same_v<T, CliExecutionRecord> || std::is_same_v<T, CliEnvironmentRecord>;

// The lists that are each the only list of their generation's account (the
// torvane lists, those CLI lists and those collaboration lists).
template <class T>
constexpr bool kLoneAccountedList = kTorvaneList<T> || kCliAccountedList<T> || kCollabAccountedList<T>;

// The generation of a list whose accessors tell what they did.
template <class T>
ListChangeGeneration& accounted_generation(AppStore& store) {
  if constexpr (std::is_same_v<T, TorvaneJobDefinitionRecord>) return store.job_definition_generation;
  else if constexpr (std::is_same_v<T, TorvaneJobExecutionRecord>) return store.job_execution_generation;
  else if constexpr (std::is_same_v<T, CliExecutionRecord>) return store.cli_execution_generation;
  else if constexpr (std::is_same_v<T, CliEnvironmentRecord>) return store.cli_environment_generation;
  else if constexpr (std::is_same_v<T, CollabTaskRecord>) return store.collab_task_generation;
  else if constexpr (std::is_same_v<T, ReviewDocketRecord>) return store.review_docket_generation;
  else if constexpr (std::is_same_v<T, ReviewDecisionRecord>) return store.review_decision_generation;
  else return store.agent_run_generation;
}

// A lone accounted list is list 0 of its generation's account.
template <class T>
void note_list_change(AppStore& store, ListChangeKind kind, size_t position) {
  static_assert(kLoneAccountedList<T> || kAgentRunList<T> >= 0, "only the accounted lists");
  const uint8_t list = kLoneAccountedList<T> ? 0 : static_cast<uint8_t>(kAgentRunList<T>);
  accounted_generation<T>(store).note(ListChange{list, kind, position});
}

}  // namespace

// The lone accounted lists' generations, drawn by every changeable access of
// any kind (the plain accessor ends their accounts).
template <class T>
void advance_lone_accounted_generation(AppStore& store) {
  if constexpr (kLoneAccountedList<T>) accounted_generation<T>(store).advance();
}

template <class T>
StoreList<T>& store_list(AppStore& store) {
  if constexpr (kSessionList<T>) mark_all_sessions_changed(store);
  if constexpr (std::is_same_v<T, SessionToolResultRecord>) store.tool_result_generation.advance();
  if constexpr (std::is_same_v<T, ChatMessageRecord>) store.chat_message_generation.advance();
  if constexpr (std::is_same_v<T, UserMemoryRecord> || std::is_same_v<T, MemoryHistoryRecord>)
    store.memory_generation.advance();
  if constexpr (kAgentRunList<T> >= 0) store.agent_run_generation.advance();
  advance_lone_accounted_generation<T>(store);
  return list_of(store, ListTag<T>{});
}

// The executions' positions (app_state/job_execution_index.h) follow an
// append and a change in place.
template <class T>
constexpr bool kIndexedExecutions = std::is_same_v<T, TorvaneJobExecutionRecord>;

template <class T>
void append_to_store_list(AppStore& store, T element) {
  StoreList<T>& list = list_of(store, ListTag<T>{});
  bool indexed = false;
  if constexpr (kIndexedExecutions<T>) indexed = job_execution_index_holds(store);
  note_list_change<T>(store, ListChangeKind::append, list.size());
  list.push_back(std::move(element));
  if constexpr (kIndexedExecutions<T>) note_job_execution_appended(store, indexed);
}

template <class T>
T& store_element_to_change(AppStore& store, size_t position) {
  StoreList<T>& list = list_of(store, ListTag<T>{});
  T& element = list.at(position);
  bool indexed = false;
  if constexpr (kIndexedExecutions<T>) indexed = job_execution_index_holds(store);
  note_list_change<T>(store, ListChangeKind::set, position);
  if constexpr (kIndexedExecutions<T>) note_job_execution_set(store, indexed);
  return element;
}

template <class T>
void erase_from_store_list(AppStore& store, size_t position) {
  StoreList<T>& list = list_of(store, ListTag<T>{});
  if (position >= list.size()) return;
  note_list_change<T>(store, ListChangeKind::erase, position);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
}

template <class T>
void insert_into_store_list(AppStore& store, size_t position, T element) {
  static_assert(kLoneAccountedList<T> && !kCollabAccountedList<T>, "only the torvane lists and the CLI lists");
  StoreList<T>& list = list_of(store, ListTag<T>{});
  if (position > list.size()) position = list.size();
  note_list_change<T>(store, ListChangeKind::insert, position);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(element));
}

template <class T>
uint64_t cli_list_generation(const AppStore& store) {
  static_assert(kCliAccountedList<T>, "only the CLI lists");
  if constexpr (std::is_same_v<T, CliExecutionRecord>) return store.cli_execution_generation.value();
  else return store.cli_environment_generation.value();
}

template <class T>
void move_within_store_list(AppStore& store, size_t from, size_t to) {
  static_assert(kLoneAccountedList<T>, "only the torvane lists and the CLI executions");
  StoreList<T>& list = list_of(store, ListTag<T>{});
  if (from >= list.size() || to >= list.size() || from == to) return;
  note_list_change<T>(store, ListChangeKind::erase, from);
  note_list_change<T>(store, ListChangeKind::insert, to);
  move_list_element(list, from, to);
}

namespace {

template <class T>
std::vector<T>& session_list_for_change(AppStore& store) {
  static_assert(kSessionList<T>, "only the lists a chat session owns");
  if constexpr (std::is_same_v<T, SessionToolResultRecord>) store.tool_result_generation.advance();
  if constexpr (std::is_same_v<T, ChatMessageRecord>) store.chat_message_generation.advance();
  return list_of(store, ListTag<T>{});
}

}  // namespace

template <class T>
std::vector<T>& session_list_marked_by_caller(AppStore& store) {
  // The sessions whose rows change are not told here.
  if constexpr (grouped_session_row_kind<T>() < kGroupedSessionRowKinds) store.session_row_appends.all_changed();
  return session_list_for_change<T>(store);
}

template <class T>
void append_session_row(AppStore& store, T row) {
  static_assert(grouped_session_row_kind<T>() < kGroupedSessionRowKinds, "only the kinds of a session's row group");
  mark_session_changed(store, row.session_id);
  store.session_row_appends.appended(row.session_id, grouped_session_row_kind<T>());
  if constexpr (std::is_same_v<T, ChatMessageRecord>) store.chat_message_generation.advance();
  list_of(store, ListTag<T>{}).push_back(std::move(row));
}

void append_session_tool_result(AppStore& store, SessionToolResultRecord record) {
  mark_session_changed(store, record.session_id);
  store.session_row_appends.appended(record.session_id, grouped_session_row_kind<SessionToolResultRecord>());
  store.session_tool_results.push_back(std::move(record));
}

uint64_t session_tool_results_generation(const AppStore& store) { return store.tool_result_generation.value(); }
uint64_t chat_messages_generation(const AppStore& store) { return store.chat_message_generation.value(); }

template <class T>
std::vector<T>& session_rows_for_change(AppStore& store, const std::string& session_id) {
  mark_session_changed(store, session_id);
  if constexpr (grouped_session_row_kind<T>() < kGroupedSessionRowKinds)
    store.session_row_appends.changed_otherwise(session_id, grouped_session_row_kind<T>());
  return session_list_for_change<T>(store);
}

uint64_t job_definition_generation(const AppStore& store) { return store.job_definition_generation.value(); }
RunnerStatusTexts& runner_status_texts(const AppStore& store) { return store.runner_status_texts.value; }

template <class T>
const StoreList<T>& store_list(const AppStore& store) {
  return list_of(store, ListTag<T>{});
}

#define ZARVO_INSTANTIATE_LIST(T, member) \
  template StoreList<T>& store_list<T>(AppStore&); \
  template const StoreList<T>& store_list<T>(const AppStore&);
ZARVO_STORE_LISTS(ZARVO_INSTANTIATE_LIST)
#undef ZARVO_INSTANTIATE_LIST
#define ZARVO_INSTANTIATE_SESSION_LIST(T) \
  template std::vector<T>& session_list_marked_by_caller<T>(AppStore&); \
  template std::vector<T>& session_rows_for_change<T>(AppStore&, const std::string&);
ZARVO_INSTANTIATE_SESSION_LIST(ChatSessionRecord)
ZARVO_INSTANTIATE_SESSION_LIST(ChatMessageRecord)
ZARVO_INSTANTIATE_SESSION_LIST(ChatSessionContextRecord)
ZARVO_INSTANTIATE_SESSION_LIST(SessionTranscriptRecord)
ZARVO_INSTANTIATE_SESSION_LIST(SessionCheckpointRecord)
ZARVO_INSTANTIATE_SESSION_LIST(SessionToolResultRecord)
#undef ZARVO_INSTANTIATE_SESSION_LIST
template void append_session_row<ChatMessageRecord>(AppStore&, ChatMessageRecord);
template void append_session_row<SessionTranscriptRecord>(AppStore&, SessionTranscriptRecord);
template void append_session_row<SessionCheckpointRecord>(AppStore&, SessionCheckpointRecord);
template void append_session_row<SessionToolResultRecord>(AppStore&, SessionToolResultRecord);
#define ZARVO_INSTANTIATE_ACCOUNTED_LIST(T) \
  template void append_to_store_list<T>(AppStore&, T); \
  template T& store_element_to_change<T>(AppStore&, size_t); \
  template void erase_from_store_list<T>(AppStore&, size_t);
ZARVO_INSTANTIATE_ACCOUNTED_LIST(AgentRunRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(AgentRunEventRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(AgentRunLogRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(TorvaneJobDefinitionRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(TorvaneJobExecutionRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(CliExecutionRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(CliEnvironmentRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(CollabTaskRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(ReviewDocketRecord)
ZARVO_INSTANTIATE_ACCOUNTED_LIST(ReviewDecisionRecord)
template void insert_into_store_list<TorvaneJobDefinitionRecord>(AppStore&, size_t, TorvaneJobDefinitionRecord);
template void insert_into_store_list<TorvaneJobExecutionRecord>(AppStore&, size_t, TorvaneJobExecutionRecord);
template void insert_into_store_list<CliExecutionRecord>(AppStore&, size_t, CliExecutionRecord);
template void insert_into_store_list<CliEnvironmentRecord>(AppStore&, size_t, CliEnvironmentRecord);
template void move_within_store_list<TorvaneJobDefinitionRecord>(AppStore&, size_t, size_t);
template uint64_t cli_list_generation<CliExecutionRecord>(const AppStore&);
template uint64_t cli_list_generation<CliEnvironmentRecord>(const AppStore&);
#undef ZARVO_INSTANTIATE_ACCOUNTED_LIST
#undef ZARVO_STORE_LISTS

Json& store_settings(AppStore& store) { return store.settings; }
const Json& store_settings(const AppStore& store) { return store.settings; }

const std::optional<std::string>& store_legacy_imported_at(const AppStore& store) { return store.legacy_imported_at; }

void set_store_legacy_import(AppStore& store, std::string imported_at, std::string source) {
  store.legacy_imported_at = std::move(imported_at);
  store.legacy_import_source = std::move(source);
}

std::string& store_active_space_id(AppStore& store) { return store.active_space_id; }
const std::string& store_active_space_id(const AppStore& store) { return store.active_space_id; }

TorvaneStateRecord& store_torvane_state(AppStore& store) {
  store.torvane_state_generation.advance();
  return store.torvane_state;
}
uint64_t torvane_state_generation(const AppStore& store) { return store.torvane_state_generation.value(); }
TorvaneScheduledTaskRecord& store_scheduled_task_to_change(AppStore& store, size_t position) {
  TorvaneScheduledTaskRecord& task = store.torvane_state.scheduled_tasks.at(position);
  const uint64_t before = store.torvane_state_generation.value();
  const bool indexed = scheduled_task_index_holds(store);
  store.torvane_state_generation.note(ListChange{0, ListChangeKind::set, position});
  // Its id may change: the task positions look at it again.
  note_scheduled_task_told(store, indexed, position);
  // The runner status view looks at this task alone too.
  note_runner_task_told(store.runner_status_texts.value, before, store.torvane_state_generation.value(), position);
  return task;
}
TorvaneStateRecord& store_runner_members_to_change(AppStore& store) {
  const uint64_t before = store.torvane_state_generation.value();
  const bool indexed = scheduled_task_index_holds(store);
  const bool synced = job_definitions_synced(store);
  const bool one_per_task = synced && job_definitions_synced_one_per_task(store);
  // Told as a change of no task, which the store writer does not follow: it
  // compares the record with what it last wrote.
  store.torvane_state_generation.note(ListChange{1, ListChangeKind::set, 0});
  note_scheduled_tasks_kept(store, indexed);
  if (synced) note_job_definitions_synced(store, one_per_task);
  note_runner_members_told(store.runner_status_texts.value, before, store.torvane_state_generation.value());
  return store.torvane_state;
}
const TorvaneStateRecord& store_torvane_state(const AppStore& store) { return store.torvane_state; }

AssistantStateRecord& store_assistant_state(AppStore& store) { return store.assistant_state; }
const AssistantStateRecord& store_assistant_state(const AppStore& store) { return store.assistant_state; }

std::shared_ptr<const AppStore> snapshot_app_store(const AppStore& store) {
  return std::make_shared<const AppStore>(store);
}

}  // namespace zarvo
