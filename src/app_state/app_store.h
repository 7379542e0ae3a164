// AppStore: the one record holding the whole persisted back-end state,
// written to "zarvo-state.json". Its 59 members, in this order, are both the
// key order of the written store and the order of its positional form; every
// member defaults when a store file lacks it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "advisors/advisor_record.h"
#include "advisors/advisor_video_record.h"
#include "assistant_core/assistant_state_record.h"
#include "chat/chat_records.h"
#include "chat/chat_room_record.h"
#include "core/lock.h"
#include "cli_runtime/cli_records.h"
#include "collab/collab_records.h"
#include "knowledge/document_source_record.h"
#include "knowledge/knowledge_records.h"
#include "manuscripts/write_proposal_record.h"
#include "mcp/mcp_records.h"
#include "media/media_asset_records.h"
#include "memory/memory_records.h"
#include "official/wechat_binding_record.h"
#include "records/record.h"
#include "runtime/runtime_records.h"
#include "scheduler/job_execution_record.h"
#include "session/session_context_record.h"
#include "session/session_runtime_records.h"
#include "skills/skill_records.h"
#include "subjects/subject_records.h"
#include "torvane/torvane_records.h"
#include "wander/wander_record.h"
#include "workspace/archive_records.h"
#include "workspace/cache_records.h"
#include "workspace/space_record.h"
#include "workspace/work_item_records.h"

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
  std::vector<TorvaneJobDefinitionRecord> torvane_job_definitions;
  std::vector<TorvaneJobExecutionRecord> torvane_job_executions;
  std::vector<MediaAssetRecord> media_assets;
  std::vector<CoverAssetRecord> cover_assets;
  std::vector<WorkItemRecord> work_items;
  std::optional<std::string> legacy_imported_at;
  std::optional<std::string> legacy_import_source;

  bool operator==(const AppStore&) const = default;

  static constexpr std::string_view record_name = "AppStore";
  static constexpr bool record_defaults = true;
  static constexpr auto record_fields() {
    return std::tuple{
        field("settings", &AppStore::settings),
        field("spaces", &AppStore::spaces),
        field("activeSpaceId", &AppStore::active_space_id),
        field("subjects", &AppStore::subjects),
        field("categories", &AppStore::categories),
        field("advisors", &AppStore::advisors),
        field("advisorVideos", &AppStore::advisor_videos),
        field("chatRooms", &AppStore::chat_rooms),
        field("chatroomMessages", &AppStore::chatroom_messages),
        field("wechatOfficialBindings", &AppStore::wechat_official_bindings),
        field("embeddingCache", &AppStore::embedding_cache),
        field("similarityCache", &AppStore::similarity_cache),
        field("wanderHistory", &AppStore::wander_history),
        field("chatSessions", &AppStore::chat_sessions),
        field("chatMessages", &AppStore::chat_messages),
        field("sessionContextRecords", &AppStore::session_context_records),
        field("manuscriptWriteProposals", &AppStore::manuscript_write_proposals),
        field("youtubeVideos", &AppStore::youtube_videos),
        field("knowledgeNotes", &AppStore::knowledge_notes),
        field("knowledgeAuthors", &AppStore::knowledge_authors),
        field("documentSources", &AppStore::document_sources),
        field("sessionTranscriptRecords", &AppStore::session_transcript_records),
        field("sessionCheckpoints", &AppStore::session_checkpoints),
        field("sessionToolResults", &AppStore::session_tool_results),
        field("runtimeTasks", &AppStore::runtime_tasks),
        field("runtimeTaskTraces", &AppStore::runtime_task_traces),
        field("agentRuns", &AppStore::agent_runs),
        field("agentRunEvents", &AppStore::agent_run_events),
        field("agentRunLogs", &AppStore::agent_run_logs),
        field("collabSessions", &AppStore::collab_sessions),
        field("collabMembers", &AppStore::collab_members),
        field("collabTasks", &AppStore::collab_tasks),
        field("collabMailboxMessages", &AppStore::collab_mailbox_messages),
        field("collabProgressReports", &AppStore::collab_progress_reports),
        field("reviewDockets", &AppStore::review_dockets),
        field("reviewDecisions", &AppStore::review_decisions),
        field("cliTools", &AppStore::cli_tools),
        field("cliEnvironments", &AppStore::cli_environments),
        field("cliManifests", &AppStore::cli_manifests),
        field("cliExecutions", &AppStore::cli_executions),
        field("cliEscalations", &AppStore::cli_escalations),
        field("cliVerifications", &AppStore::cli_verifications),
        field("debugLogs", &AppStore::debug_logs),
        field("archiveProfiles", &AppStore::archive_profiles),
        field("archiveSamples", &AppStore::archive_samples),
        field("memories", &AppStore::memories),
        field("memoryHistory", &AppStore::memory_history),
        field("mcpServers", &AppStore::mcp_servers),
        field("runtimeHooks", &AppStore::runtime_hooks),
        field("skills", &AppStore::skills),
        field("assistantState", &AppStore::assistant_state),
        field("torvaneState", &AppStore::torvane_state),
        field("torvaneJobDefinitions", &AppStore::torvane_job_definitions),
        field("torvaneJobExecutions", &AppStore::torvane_job_executions),
        field("mediaAssets", &AppStore::media_assets),
        field("coverAssets", &AppStore::cover_assets),
        field("workItems", &AppStore::work_items),
        field("legacyImportedAt", &AppStore::legacy_imported_at),
        field("legacyImportSource", &AppStore::legacy_import_source),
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

}  // namespace zarvo
