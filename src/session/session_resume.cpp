// Resume message lists, the newest checkpoint and the transcript list item.
#include "session/session_resume.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app_state/session_file_names.h"
#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "records/chat_records.h"
#include "records/session_context_record.h"
#include "session/history_messages.h"
#include "session/session_bundles.h"
#include "session/session_transcripts.h"

namespace zarvo {

namespace {

Json user_message(std::string content) { return Json{{"content", std::move(content)}, {"role", "user"}}; }

std::string store_resume_summary(const std::string& summary) {
  return "[Session resume summary]\n" + summary +
         "\n\nUse this archived context together with the recent messages below.";
}

}  // namespace

std::vector<Json> window_resume_messages(std::vector<Json> messages, const std::optional<std::string>& summary,
                                         size_t window) {
  std::vector<Json> result;
  if (messages.empty()) return result;
  if (messages.size() > window && summary && !is_blank(*summary)) result.push_back(user_message(*summary));
  size_t keep = std::min(window, messages.size());
  for (size_t i = messages.size() - keep; i < messages.size(); ++i) result.push_back(std::move(messages[i]));
  return result;
}

std::vector<Json> build_session_initial_context(const AppStore& store, const std::string& session_id, size_t window) {
  std::optional<Json> initial;
  for (const auto& session : store_list<ChatSessionRecord>(std::as_const(store))) {
    if (session.id != session_id) continue;
    if (session.metadata && session.metadata->is_object()) {
      auto it = session.metadata->find("initialContext");
      if (it != session.metadata->end() && it->is_string()) {
        std::string text = trim_text(it->get<std::string>());
        if (!text.empty()) initial = user_message("[Session initial context]\n" + text);
      }
    }
    break;
  }

  std::vector<Json> values = session_dialog_values(store_list<ChatMessageRecord>(std::as_const(store)), session_id);
  std::vector<Json> messages = history_to_provider_messages(values);

  std::optional<std::string> summary;
  for (const auto& record : store_list<ChatSessionContextRecord>(std::as_const(store))) {
    if (record.session_id == session_id && record.compacted_message_count > 0) {
      summary = store_resume_summary(record.summary);
      break;
    }
  }

  std::vector<Json> result;
  if (initial) result.push_back(std::move(*initial));
  for (auto& message : window_resume_messages(std::move(messages), summary, window))
    result.push_back(std::move(message));
  return result;
}

Result<std::vector<Json>> load_session_from_bundle(const std::filesystem::path& store_path, const AppStore& store,
                                                   std::string_view session_id, size_t window) {
  ZARVO_TRY_ASSIGN(std::string id, resolve_session_bundle_id(store_path, session_id));
  ZARVO_TRY_ASSIGN(auto entries, read_transcript_entries(store_path, id));
  if (entries.empty()) return build_session_initial_context(store, std::string(session_id), window);

  const TranscriptCompactBoundaryEntry* boundary = nullptr;
  size_t boundary_at = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (const auto* b = std::get_if<TranscriptCompactBoundaryEntry>(&entries[i].body)) {
      boundary = b;
      boundary_at = i;
    }
  }

  std::vector<Json> messages;
  std::optional<std::string> summary;
  if (boundary == nullptr) {
    for (const auto& entry : entries)
      if (const auto* m = std::get_if<TranscriptMessageEntry>(&entry.body)) messages.push_back(m->message);
  } else {
    // Entries written in one millisecond may share an id; each of them counts.
    std::unordered_set<std::string> preserved(boundary->preserved_entry_ids.begin(),
                                              boundary->preserved_entry_ids.end());
    for (const auto& entry : entries)
      if (const auto* m = std::get_if<TranscriptMessageEntry>(&entry.body); m && preserved.count(m->entry_id))
        messages.push_back(m->message);
    for (size_t i = boundary_at + 1; i < entries.size(); ++i)
      if (const auto* m = std::get_if<TranscriptMessageEntry>(&entries[i].body)) messages.push_back(m->message);
    summary = boundary->summary;
  }
  return window_resume_messages(std::move(messages), summary, window);
}

std::optional<SessionCheckpointRecord> latest_session_checkpoint(const AppStore& store, const std::string& session_id) {
  const SessionCheckpointRecord* latest = nullptr;
  for (const auto& checkpoint : store_list<SessionCheckpointRecord>(std::as_const(store)))
    if (checkpoint.session_id == session_id && (latest == nullptr || checkpoint.created_at >= latest->created_at))
      latest = &checkpoint;
  if (latest == nullptr) return std::nullopt;
  return *latest;
}

Json transcript_session_list_item(const SessionTranscriptFileMeta& meta) {
  auto or_null = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
  Json chat_session = {{"createdAt", meta.created_at},
                       {"id", meta.session_id},
                       {"title", is_blank(meta.title) ? std::string("New Chat") : meta.title},
                       {"updatedAt", meta.updated_at}};
  return Json{{"chatSession", std::move(chat_session)},
              {"gitBranch", or_null(meta.git_branch)},
              {"hasCompaction", meta.has_compaction},
              {"id", meta.session_id},
              {"messageCount", meta.message_count},
              {"mode", or_null(meta.mode)},
              {"prNumber", or_null(meta.pr_number)},
              {"prUrl", or_null(meta.pr_url)},
              {"protocol", meta.protocol},
              {"runtimeMode", meta.runtime_mode},
              {"summary", meta.summary},
              {"tag", or_null(meta.tag)},
              {"title", meta.title},
              {"worktreePath", or_null(meta.worktree_path)}};
}

}  // namespace zarvo
