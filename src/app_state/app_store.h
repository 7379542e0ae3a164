// AppStore: the one record holding the whole persisted back-end state,
// written to "zarvo-state.json". Its 59 members, in this order, are both the
// key order of the written store and the order of its positional form; every
// member defaults when a store file lacks it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/advisor_record.h"
#include "records/advisor_video_record.h"
#include "app_state/agent_run_index.h"
#include "app_state/collab_index.h"
#include "app_state/job_definition_index.h"
#include "app_state/job_execution_index.h"
#include "app_state/scheduled_task_index.h"
#include "app_state/list_change_account.h"
#include "app_state/session_id_index.h"
#include "app_state/memory_generation.h"
#include "app_state/session_list_order.h"
#include "app_state/session_record_marks.h"
#include "app_state/session_row_appends.h"
#include "app_state/unsaved_index.h"
#include "records/assistant_state_record.h"
#include "records/chat_records.h"
#include "records/chat_room_record.h"
#include "core/lock.h"
#include "app_state/torvane_runner_status.h"
#include "records/cli_records.h"
#include "records/collab_records.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"
#include "records/write_proposal_record.h"
#include "records/mcp_records.h"
#include "records/media_asset_records.h"
#include "records/memory_records.h"
#include "records/wechat_binding_record.h"
#include "records/record.h"
#include "records/runtime_records.h"
#include "records/job_execution_record.h"
#include "records/session_context_record.h"
#include "records/session_runtime_records.h"
#include "records/skill_records.h"
#include "records/subject_records.h"
#include "records/torvane_records.h"
#include "records/wander_record.h"
#include "records/archive_records.h"
#include "records/cache_records.h"
#include "records/space_record.h"
#include "records/work_item_records.h"

namespace zarvo {

struct AppStore {
  Json settings;  // AppSettings: snake_case keys; null in the empty default
  std::vector<SpaceRecord> spaces;
  std::string active_space_id;
  std::vector<SubjectRecord> subjects;
  std::vector<SubjectCategory> categories;
  std::vector<AdvisorRecord> advisors;
  std::vector<AdvisorVideoRecord> advisor_videos;
  std::vector<ChatRoomRecord> chat_rooms;
  std::vector<ChatRoomMessageRecord> chatroom_messages;
  std::vector<WechatOfficialBindingRecord> wechat_official_bindings;
  std::vector<EmbeddingCacheRecord> embedding_cache;
  std::vector<SimilarityCacheRecord> similarity_cache;
  std::vector<WanderHistoryRecord> wander_history;
  std::vector<ChatSessionRecord> chat_sessions;
  std::vector<ChatMessageRecord> chat_messages;
  std::vector<ChatSessionContextRecord> session_context_records;
  std::vector<ManuscriptWriteProposalRecord> manuscript_write_proposals;
  std::vector<YoutubeVideoRecord> youtube_videos;
  std::vector<KnowledgeNoteRecord> knowledge_notes;
  std::vector<KnowledgeAuthorRecord> knowledge_authors;
  std::vector<DocumentKnowledgeSourceRecord> document_sources;
  std::vector<SessionTranscriptRecord> session_transcript_records;
  std::vector<SessionCheckpointRecord> session_checkpoints;
  std::vector<SessionToolResultRecord> session_tool_results;
  std::vector<RuntimeTask> runtime_tasks;
  std::vector<RuntimeTrace> runtime_task_traces;
  std::vector<AgentRunRecord> agent_runs;
  std::vector<AgentRunEventRecord> agent_run_events;
  std::vector<AgentRunLogRecord> agent_run_logs;
  std::vector<CollabSessionRecord> collab_sessions;
  std::vector<CollabMemberRecord> collab_members;
  std::vector<CollabTaskRecord> collab_tasks;
  std::vector<CollabMailboxMessageRecord> collab_mailbox_messages;
  std::vector<CollabProgressReportRecord> collab_progress_reports;
  std::vector<ReviewDocketRecord> review_dockets;
  std::vector<ReviewDecisionRecord> review_decisions;
  std::vector<CliToolRecord> cli_tools;
  std::vector<CliEnvironmentRecord> cli_environments;
  std::vector<CliToolManifestRecord> cli_manifests;
  std::vector<CliExecutionRecord> cli_executions;
  std::vector<CliEscalationRequestRecord> cli_escalations;
  std::vector<CliVerificationRecord> cli_verifications;
  std::vector<std::string> debug_logs;
  std::vector<ArchiveProfileRecord> archive_profiles;
  std::vector<ArchiveSampleRecord> archive_samples;
  std::vector<UserMemoryRecord> memories;
  std::vector<MemoryHistoryRecord> memory_history;
  std::vector<McpServerRecord> mcp_servers;
  std::vector<RuntimeHookRecord> runtime_hooks;
  std::vector<SkillRecord> skills;
  AssistantStateRecord assistant_state = default_assistant_state();
  TorvaneStateRecord torvane_state = default_torvane_state();
  BoxedList<TorvaneJobDefinitionRecord> torvane_job_definitions;
  std::vector<TorvaneJobExecutionRecord> torvane_job_executions;
  std::vector<MediaAssetRecord> media_assets;
  std::vector<CoverAssetRecord> cover_assets;
  std::vector<WorkItemRecord> work_items;
  std::optional<std::string> legacy_imported_at;
  std::optional<std::string> legacy_import_source;
  // Not stored (no field below): the sessions whose whole history is here.
  SessionRecordMarks whole_session_records;
  // Not stored: the chat session list's order, kept beside it.
  SessionListOrder chat_session_order;
  // Not stored: the sessions changed since the last save.
  SessionChanges changed_sessions;
  // Not stored: the rows appended to each session since the store writer
  // last copied them (app_state/session_row_appends.h).
  SessionRowAppends session_row_appends;
  // Not stored: advanced by every change that may reach the memory lists.
  MemoryListGeneration memory_generation;
  // Not stored: advanced by every change that may reach the agent run lists,
  // with the account of the changes that told what they did
  // (app_state/store_lists.h).
  ListChangeGeneration agent_run_generation;
  // Not stored: advanced by every change that may reach the torvane job
  // definitions (app_state/job_definition_generation.h).
  ListChangeGeneration job_definition_generation;
  // Not stored: advanced by every changeable access to the torvane runner
  // state (`store_torvane_state` on a changeable store), so the definitions'
  // sync and the status view's text know when the tasks stayed as they were.
  ListChangeGeneration torvane_state_generation;
  // Not stored: advanced by every changeable access to the torvane job
  // executions (`store_list` on a changeable store).
  ListChangeGeneration job_execution_generation;
  // Not stored: advanced by every changeable access to the CLI executions
  // (`store_list` on a changeable store), with the account of the changes
  // that told what they did (`put_cli_execution`).
  ListChangeGeneration cli_execution_generation;
  // Not stored: the same for the CLI environments (`put_cli_environment`).
  ListChangeGeneration cli_environment_generation;
  // Not stored: advanced by every changeable access to the collaboration
  // tasks, the review dockets and the review decisions (`store_list` on a
  // changeable store), each with the account of the changes that told what
  // they did (the accounted changes of app_state/store_lists.h).
  ListChangeGeneration collab_task_generation;
  ListChangeGeneration review_docket_generation;
  ListChangeGeneration review_decision_generation;
  // Not stored: advanced by every change that may reach the session tool
  // results other than an append told through `append_session_tool_result`,
  // so what was worked out from the results up to some length holds while
  // the number stays.
  ListChangeGeneration tool_result_generation;
  // Not stored: advanced by every change that may reach the chat messages.
  ListChangeGeneration chat_message_generation;
  // Not stored: where the job definitions stand in their list
  // (app_state/job_definition_index.h).
  mutable UnsavedIndex<JobDefinitionIndex> job_definition_index;
  // Not stored: where the job executions stand in their list, by id and by
  // definition (app_state/job_execution_index.h).
  mutable UnsavedIndex<JobExecutionIndex> job_execution_index;
  // Not stored: where the runner's scheduled tasks stand in their list
  // (app_state/scheduled_task_index.h).
  mutable UnsavedIndex<ScheduledTaskIndex> scheduled_task_index;
  // Not stored: the runner status view's texts, each task's made again only
  // when the task changed (app_state/torvane_runner_status.h).
  mutable UnsavedIndex<RunnerStatusTexts> runner_status_texts;
  // Not stored: the active runs and each run's log line count, kept beside
  // the agent run lists. Mutable: a lookup under the store lock brings it up
  // to date in place.
  mutable UnsavedIndex<AgentRunIndex> agent_run_index;
  // Not stored: each collaboration session's records and the ids taken,
  // kept beside the collaboration lists.
  mutable UnsavedIndex<CollabIndex> collab_index;
  // Not stored: where the sessions looked up by id stand in their list.
  mutable UnsavedIndex<SessionIdIndex> session_id_index;

  // Defined in app_store.cpp: inline, each would compile the construction,
  // copy or destruction of every record kind in every unit that makes,
  // moves or drops a store.
  AppStore();
  AppStore(const AppStore&);
  AppStore(AppStore&&) noexcept;
  AppStore& operator=(const AppStore&);
  AppStore& operator=(AppStore&&) noexcept;
  ~AppStore();

  bool operator==(const AppStore&) const = default;

  static constexpr std::string_view record_name = "AppStore";
  static constexpr bool record_defaults = true;
  template <class Self = AppStore>
  static constexpr auto record_fields() {
    return std::tuple{
        field("settings", &Self::settings),
        field("spaces", &Self::spaces),
        field("activeSpaceId", &Self::active_space_id),
        field("subjects", &Self::subjects),
        field("categories", &Self::categories),
        field("advisors", &Self::advisors),
        field("advisorVideos", &Self::advisor_videos),
        field("chatRooms", &Self::chat_rooms),
        field("chatroomMessages", &Self::chatroom_messages),
        field("wechatOfficialBindings", &Self::wechat_official_bindings),
        field("embeddingCache", &Self::embedding_cache),
        field("similarityCache", &Self::similarity_cache),
        field("wanderHistory", &Self::wander_history),
        field("chatSessions", &Self::chat_sessions),
        field("chatMessages", &Self::chat_messages),
        field("sessionContextRecords", &Self::session_context_records),
        field("manuscriptWriteProposals", &Self::manuscript_write_proposals),
        field("youtubeVideos", &Self::youtube_videos),
        field("knowledgeNotes", &Self::knowledge_notes),
        field("knowledgeAuthors", &Self::knowledge_authors),
        field("documentSources", &Self::document_sources),
        field("sessionTranscriptRecords", &Self::session_transcript_records),
        field("sessionCheckpoints", &Self::session_checkpoints),
        field("sessionToolResults", &Self::session_tool_results),
        field("runtimeTasks", &Self::runtime_tasks),
        field("runtimeTaskTraces", &Self::runtime_task_traces),
        field("agentRuns", &Self::agent_runs),
        field("agentRunEvents", &Self::agent_run_events),
        field("agentRunLogs", &Self::agent_run_logs),
        field("collabSessions", &Self::collab_sessions),
        field("collabMembers", &Self::collab_members),
        field("collabTasks", &Self::collab_tasks),
        field("collabMailboxMessages", &Self::collab_mailbox_messages),
        field("collabProgressReports", &Self::collab_progress_reports),
        field("reviewDockets", &Self::review_dockets),
        field("reviewDecisions", &Self::review_decisions),
        field("cliTools", &Self::cli_tools),
        field("cliEnvironments", &Self::cli_environments),
        field("cliManifests", &Self::cli_manifests),
        field("cliExecutions", &Self::cli_executions),
        field("cliEscalations", &Self::cli_escalations),
        field("cliVerifications", &Self::cli_verifications),
        field("debugLogs", &Self::debug_logs),
        field("archiveProfiles", &Self::archive_profiles),
        field("archiveSamples", &Self::archive_samples),
        field("memories", &Self::memories),
        field("memoryHistory", &Self::memory_history),
        field("mcpServers", &Self::mcp_servers),
        field("runtimeHooks", &Self::runtime_hooks),
        field("skills", &Self::skills),
        field("assistantState", &Self::assistant_state),
        field("torvaneState", &Self::torvane_state),
        field("torvaneJobDefinitions", &Self::torvane_job_definitions),
        field("torvaneJobExecutions", &Self::torvane_job_executions),
        field("mediaAssets", &Self::media_assets),
        field("coverAssets", &Self::cover_assets),
        field("workItems", &Self::work_items),
        field("legacyImportedAt", &Self::legacy_imported_at),
        field("legacyImportSource", &Self::legacy_import_source),
    };
  }
};

// The store lock and what it guards.
struct StoreCell : Guarded<AppStore> {
  using Guarded<AppStore>::Guarded;
};

// The empty default: every list empty, settings null, no active space, the
// default assistant and torvane states, no legacy import.
AppStore app_store_default();
// A deep copy (every member is a value, so a copy is independent).
AppStore clone_app_store(const AppStore& store);
// The deepest nesting of the store's free JSON members (settings, metadata,
// payloads), measured without recursing into them, so a store too deep to
// copy or write is known before it is copied.
size_t app_store_json_nesting(const AppStore& store);
// The field number of a store key (0..58), or 59 for any other text.
size_t app_store_field_index(std::string_view key);

// Reads the store text: an object (members by key) or an array (members by
// position); anything else fails naming "struct AppStore".
Result<AppStore> read_app_store_json(std::string_view text);
// The written store text: the 59 keys in order, two-space indent, no final
// line break; credentials protected.
std::string serialize_app_store(const AppStore& store);

// Compiled once, in the .cpp beside this header.
extern template struct Codec<AppStore>;

// Each record list of the store is read and written by code compiled once,
// family by family, in app_store_lists_*.cpp.
extern template struct Codec<std::vector<SpaceRecord>>;
extern template struct Codec<std::vector<SubjectRecord>>;
extern template struct Codec<std::vector<SubjectCategory>>;
extern template struct Codec<std::vector<AdvisorRecord>>;
extern template struct Codec<std::vector<AdvisorVideoRecord>>;
extern template struct Codec<std::vector<ChatRoomRecord>>;
extern template struct Codec<std::vector<ChatRoomMessageRecord>>;
extern template struct Codec<std::vector<WechatOfficialBindingRecord>>;
extern template struct Codec<std::vector<EmbeddingCacheRecord>>;
extern template struct Codec<std::vector<SimilarityCacheRecord>>;
extern template struct Codec<std::vector<WanderHistoryRecord>>;
extern template struct Codec<std::vector<ArchiveProfileRecord>>;
extern template struct Codec<std::vector<ArchiveSampleRecord>>;
extern template struct Codec<std::vector<WorkItemRecord>>;
extern template struct Codec<std::vector<ChatSessionRecord>>;
extern template struct Codec<std::vector<ChatMessageRecord>>;
extern template struct Codec<std::vector<ChatSessionContextRecord>>;
extern template struct Codec<std::vector<SessionTranscriptRecord>>;
extern template struct Codec<std::vector<SessionCheckpointRecord>>;
extern template struct Codec<std::vector<SessionToolResultRecord>>;
extern template struct Codec<std::vector<ManuscriptWriteProposalRecord>>;
extern template struct Codec<std::vector<YoutubeVideoRecord>>;
extern template struct Codec<std::vector<KnowledgeNoteRecord>>;
extern template struct Codec<std::vector<KnowledgeAuthorRecord>>;
extern template struct Codec<std::vector<DocumentKnowledgeSourceRecord>>;
extern template struct Codec<std::vector<UserMemoryRecord>>;
extern template struct Codec<std::vector<MemoryHistoryRecord>>;
extern template struct Codec<std::vector<McpServerRecord>>;
extern template struct Codec<std::vector<RuntimeHookRecord>>;
extern template struct Codec<std::vector<SkillRecord>>;
extern template struct Codec<std::vector<RuntimeTask>>;
extern template struct Codec<std::vector<RuntimeTrace>>;
extern template struct Codec<std::vector<AgentRunRecord>>;
extern template struct Codec<std::vector<AgentRunEventRecord>>;
extern template struct Codec<std::vector<AgentRunLogRecord>>;
extern template struct Codec<std::vector<TorvaneJobDefinitionRecord>>;
extern template struct Codec<BoxedList<TorvaneJobDefinitionRecord>>;
extern template struct Codec<std::vector<TorvaneJobExecutionRecord>>;
extern template struct Codec<std::vector<MediaAssetRecord>>;
extern template struct Codec<std::vector<CoverAssetRecord>>;
extern template struct Codec<std::vector<CollabSessionRecord>>;
extern template struct Codec<std::vector<CollabMemberRecord>>;
extern template struct Codec<std::vector<CollabTaskRecord>>;
extern template struct Codec<std::vector<CollabMailboxMessageRecord>>;
extern template struct Codec<std::vector<CollabProgressReportRecord>>;
extern template struct Codec<std::vector<ReviewDocketRecord>>;
extern template struct Codec<std::vector<ReviewDecisionRecord>>;
extern template struct Codec<std::vector<CliToolRecord>>;
extern template struct Codec<std::vector<CliEnvironmentRecord>>;
extern template struct Codec<std::vector<CliToolManifestRecord>>;
extern template struct Codec<std::vector<CliExecutionRecord>>;
extern template struct Codec<std::vector<CliEscalationRequestRecord>>;
extern template struct Codec<std::vector<CliVerificationRecord>>;

}  // namespace zarvo
