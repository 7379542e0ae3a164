// Writing transcripts and bundles after turns, compactions and forks, and
// deleting a session's runtime files.
#include "session/session_transcript_writing.h"

#include <optional>
#include <utility>

#include "app_state/session_file_names.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "core/runtime.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "records/chat_records.h"
#include "session/git_branch.h"
#include "session/runtime_file_io.h"
#include "session/session_bundles.h"
#include "session/session_transcripts.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Message entries a compaction boundary keeps in the conversation.
constexpr size_t kPreservedMessageEntries = 8;
constexpr size_t kSummaryChars = 80;

std::optional<int64_t> metadata_integer(const Json& metadata, const char* key) {
  auto it = metadata.find(key);
  if (it == metadata.end()) return std::nullopt;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
  if (it->is_number_unsigned() && it->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(it->get<uint64_t>());
  return std::nullopt;
}

// The summary a write puts into the transcript index (hasCompaction false).
Result<SessionTranscriptFileMeta> transcript_meta_for_write(
    AppState& state, const std::string& session_id, const std::string& protocol, const std::string& runtime_mode,
    const std::optional<std::string>& model_name, int64_t message_count, const std::string& time, std::string summary) {
  ZARVO_TRY_ASSIGN(SessionTranscriptFields fields, session_transcript_fields(state, session_id));
  SessionTranscriptFileMeta meta;
  meta.session_id = session_id;
  meta.created_at = time;
  meta.updated_at = time;
  meta.title = std::move(fields.title);
  meta.summary = std::move(summary);
  meta.protocol = protocol;
  meta.runtime_mode = runtime_mode;
  meta.mode = std::move(fields.mode);
  meta.model_name = model_name;
  meta.tag = std::move(fields.tag);
  meta.git_branch = current_git_branch(state);
  meta.worktree_path = std::move(fields.worktree_path);
  meta.pr_number = fields.pr_number;
  meta.pr_url = std::move(fields.pr_url);
  meta.message_count = message_count;
  meta.has_compaction = false;
  return meta;
}

SessionTranscriptFileEntry metadata_entry_from(const SessionTranscriptFileMeta& meta) {
  TranscriptMetadataEntry entry;
  entry.entry_id = make_id("entry");
  entry.session_id = meta.session_id;
  entry.title = meta.title;
  entry.tag = meta.tag;
  entry.git_branch = meta.git_branch;
  entry.worktree_path = meta.worktree_path;
  entry.pr_number = meta.pr_number;
  entry.pr_url = meta.pr_url;
  entry.mode = meta.mode;
  entry.runtime_mode = meta.runtime_mode;
  entry.protocol = meta.protocol;
  entry.model_name = meta.model_name;
  entry.created_at = now_millis_text();
  return {entry};
}

// How many of the first messages given the transcript already holds: the
// longest run of them found in order among its message entries, each as it
// was stored or as a later turn's history reads it back. A turn's list
// starts with the session's earlier dialog read back from its bundle (tool
// rounds left out, texts trimmed), so those messages are found, in order,
// among what earlier turns wrote, and only the turn's own are new.
// The search goes on from `from` (count and position of an earlier one over
// the list's first messages).
TranscriptWriteMark held_message_count(const TranscriptMessageValues& held, const std::vector<Json>& messages,
                                       TranscriptWriteMark from = {0, 0, 0}) {
  size_t at = from.after;
  size_t count = from.count;
  for (; count < messages.size(); ++count) {
    const Json& message = messages[count];
    size_t found = at;
    while (found < held.messages.size() && !json_values_identical(held.messages[found], message) &&
           !(held.read_back[found] && json_values_identical(*held.read_back[found], message)))
      ++found;
    if (found >= held.messages.size()) break;
    at = found + 1;
  }
  return TranscriptWriteMark{held.version, count, at};
}

SessionTranscriptFileEntry message_entry(const std::string& session_id, const Json& message, std::string created_at) {
  return {TranscriptMessageEntry{make_id("entry"), session_id, message, std::move(created_at)}};
}

}  // namespace

bool json_values_identical(const Json& a, const Json& b) {
  const bool a_int = a.is_number_integer(), b_int = b.is_number_integer();
  if (a.is_number() && b.is_number()) {
    if (a_int != b_int) return false;
    if (!a_int) return a.get<double>() == b.get<double>();
    const bool a_neg = !a.is_number_unsigned() && a.get<int64_t>() < 0;
    const bool b_neg = !b.is_number_unsigned() && b.get<int64_t>() < 0;
    if (a_neg || b_neg) return a_neg && b_neg && a.get<int64_t>() == b.get<int64_t>();
    return a.get<uint64_t>() == b.get<uint64_t>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!json_values_identical(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !json_values_identical(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

Result<SessionTranscriptFields> session_transcript_fields(AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) {
    SessionTranscriptFields fields;
    for (const auto& session : store_list<ChatSessionRecord>(std::as_const(store))) {
      if (session.id != session_id) continue;
      fields.title = session.title;
      if (session.metadata && session.metadata->is_object()) {
        const Json& metadata = *session.metadata;
        fields.mode = json_string_member(metadata, "mode");
        fields.tag = json_string_member(metadata, "tag");
        fields.pr_number = metadata_integer(metadata, "prNumber");
        fields.pr_url = json_string_member(metadata, "prUrl");
        fields.worktree_path = json_string_member(metadata, "worktreePath");
      }
      break;
    }
    return fields;
  });
}

Result<std::optional<SessionTranscriptFileMeta>> get_session_transcript_meta(const fs::path& store_path,
                                                                             const std::string& session_id) {
  auto resolved = resolve_session_bundle_id(store_path, session_id);
  const std::string id = resolved.ok() ? *resolved : session_id;
  ZARVO_TRY_ASSIGN(auto sessions, read_transcript_index(store_path));
  for (auto& meta : sessions)
    if (meta.session_id == id) return std::optional<SessionTranscriptFileMeta>{std::move(meta)};
  return std::optional<SessionTranscriptFileMeta>{};
}

Status write_session_transcript(AppState& state, const std::string& session_id, const std::string& protocol,
                                const std::string& runtime_mode, const std::optional<std::string>& model_name,
                                const std::vector<Json>& messages, HeldBundleMessagesText* held,
                                TranscriptWriteMark* mark) {
  const fs::path& store_path = state.store_path;
  // Kept only by a write that gets as far as its append.
  const TranscriptWriteMark last = mark ? std::exchange(*mark, TranscriptWriteMark{}) : TranscriptWriteMark{};
  auto resolved = resolve_session_bundle_id(store_path, session_id);
  const std::string id = resolved.ok() ? *resolved : session_id;

  ZARVO_TRY_ASSIGN(std::optional<std::string> existing_created_at, session_bundle_created_at(store_path, id));
  SessionRuntimeBundle bundle;
  bundle.session_id = id;
  bundle.created_at = existing_created_at && !is_blank(*existing_created_at) ? *existing_created_at : now_millis_text();
  bundle.updated_at = now_millis_text();
  bundle.protocol = protocol;
  bundle.runtime_mode = runtime_mode;
  bundle.model_name = model_name;
  bundle.message_count = static_cast<int64_t>(messages.size());
  // The bundle's files are flushed while the transcript's index is made
  // ready beside them. The transcript changes only once the bundle is in
  // place, so a failed bundle leaves it untouched, and each later step
  // still stops the write where it fails.
  // The bundle goes to a thread of the blocking pool (kept between writes).
  Status bundle_written = ok_status();
  bool has_compaction = false;
  size_t prefix = 0;
  Status entries = ok_status();
  std::optional<Result<SessionTranscriptFileMeta>> meta;
  std::optional<Result<StagedTranscriptIndexUpsert>> staged_index;
  run_beside([&] { bundle_written = write_session_bundle_of(store_path, bundle, messages, held); },
             [&] {
               entries = with_transcript_message_values(store_path, id, [&](const TranscriptMessageValues& held) {
                 has_compaction = held.has_compaction;
                 // Still the version the last write (or the turn's look
                 // before it) left: everything it covered is held, and the
                 // search goes on after it.
                 prefix = last.version != 0 && held.version == last.version && last.count <= messages.size()
                              ? held_message_count(held, messages, last).count
                              : held_message_count(held, messages).count;
               });
               if (!entries.ok()) return;
               meta = transcript_meta_for_write(state, id, protocol, runtime_mode, model_name,
                                                static_cast<int64_t>(messages.size()), bundle.updated_at,
                                                first_user_message_summary(messages));
               if (meta->ok()) {
                 SessionTranscriptFileMeta index_meta = **meta;
                 index_meta.has_compaction = has_compaction;
                 staged_index = stage_transcript_index_upsert(store_path, std::move(index_meta));
               }
             });

  ZARVO_TRY_STATUS(std::move(bundle_written));
  if (!entries.ok()) return entries;
  // The new messages and the metadata entry go to the transcript together;
  // messages already there stay when the summary cannot be made.
  std::vector<SessionTranscriptFileEntry> appended;
  appended.reserve(messages.size() - prefix + 1);
  for (size_t i = prefix; i < messages.size(); ++i)
    appended.push_back(message_entry(id, messages[i], now_millis_text()));
  if (!meta->ok()) {
    ZARVO_TRY_STATUS(append_transcript_entries(store_path, id, appended));
    return std::move(*meta).take_error();
  }
  appended.push_back(metadata_entry_from(**meta));
  uint64_t version = 0;
  ZARVO_TRY_STATUS(append_transcript_entries(store_path, id, appended, &version));
  if (mark) *mark = TranscriptWriteMark{version, messages.size()};
  ZARVO_TRY_ASSIGN(StagedTranscriptIndexUpsert staged, std::move(*staged_index));
  return commit_transcript_index_upsert(store_path, std::move(staged));
}

void mark_transcript_history(const fs::path& store_path, const std::string& session_id,
                             const std::vector<Json>& messages, TranscriptWriteMark& mark) {
  auto resolved = resolve_session_bundle_id(store_path, session_id);
  const std::string id = resolved.ok() ? *resolved : session_id;
  (void)with_transcript_message_values(store_path, id, [&](const TranscriptMessageValues& held) {
    if (held.version != 0) mark = held_message_count(held, messages);
  });
}

void read_session_transcript_ahead(const fs::path& store_path, const std::string& session_id) {
  auto resolved = resolve_session_bundle_id(store_path, session_id);
  const std::string id = resolved.ok() ? *resolved : session_id;
  (void)with_transcript_message_values(store_path, id, [](const TranscriptMessageValues&) {});
}

Status rewrite_session_transcript(const fs::path& store_path, const std::string& session_id,
                                  const std::string& summary) {
  ZARVO_TRY_ASSIGN(auto entries, read_transcript_entries(store_path, session_id));
  std::vector<std::string> message_ids;
  for (const auto& entry : entries)
    if (const auto* message = std::get_if<TranscriptMessageEntry>(&entry.body))
      message_ids.push_back(message->entry_id);
  if (message_ids.size() > kPreservedMessageEntries)
    message_ids.erase(message_ids.begin(), message_ids.end() - kPreservedMessageEntries);

  TranscriptCompactBoundaryEntry boundary;
  boundary.entry_id = make_id("entry");
  boundary.session_id = session_id;
  boundary.summary = summary;
  boundary.preserved_message_count = static_cast<int64_t>(message_ids.size());
  boundary.preserved_entry_ids = std::move(message_ids);
  boundary.created_at = now_millis_text();
  ZARVO_TRY_STATUS(append_transcript_entry(store_path, session_id, {boundary}));

  ZARVO_TRY_ASSIGN(std::string id, resolve_session_bundle_id(store_path, session_id));
  return mark_transcript_index_compaction(store_path, id, compact_text(summary, kSummaryChars), now_millis_text());
}

Status export_session_transcript(AppState& state, const std::string& source_session_id,
                                 const std::string& target_session_id) {
  const fs::path& store_path = state.store_path;
  ZARVO_TRY_ASSIGN(auto source, read_session_bundle(store_path, source_session_id));
  if (!source) return ok_status();

  SessionRuntimeBundle bundle = *source;
  bundle.session_id = target_session_id;
  bundle.created_at = now_millis_text();
  bundle.updated_at = bundle.created_at;
  ZARVO_TRY_STATUS(write_session_bundle(store_path, bundle));

  ZARVO_TRY_ASSIGN(auto entries, read_transcript_entries(store_path, source_session_id));
  for (auto entry : entries) {
    std::visit(
        [&](auto& body) {
          body.entry_id = make_id("entry");
          body.session_id = target_session_id;
          using Body = std::decay_t<decltype(body)>;
          // The copied messages get new ids, so the source's preserved ids
          // would name nothing in the copy.
          if constexpr (std::is_same_v<Body, TranscriptCompactBoundaryEntry>) body.preserved_entry_ids.clear();
        },
        entry.body);
    ZARVO_TRY_STATUS(append_transcript_entry(store_path, target_session_id, entry));
  }

  ZARVO_TRY_ASSIGN(SessionTranscriptFileMeta meta,
                   transcript_meta_for_write(state, target_session_id, bundle.protocol, bundle.runtime_mode,
                                             bundle.model_name, bundle.message_count, bundle.updated_at,
                                             first_user_message_summary(bundle.messages)));
  return upsert_transcript_index_entry(store_path, std::move(meta));
}

Status delete_session_runtime_files(const fs::path& store_path, const std::string& session_id) {
  auto resolved = resolve_session_bundle_id(store_path, session_id);
  const std::string id = resolved.ok() ? *resolved : session_id;

  ZARVO_TRY_ASSIGN(fs::path bundles_dir, session_bundles_dir(store_path));
  ZARVO_TRY_ASSIGN(fs::path bundle_path, session_runtime_file_path(bundles_dir, id, "json"));
  ZARVO_TRY_ASSIGN(fs::path transcript_path, session_transcript_path(store_path, id));

  ZARVO_TRY_STATUS(remove_file_if_present(bundle_path));
  ZARVO_TRY_STATUS(remove_session_bundle_index_entry(store_path, id));
  (void)remove_file_if_present(transcript_path);
  (void)remove_transcript_index_entry(store_path, id);
  return ok_status();
}

}  // namespace zarvo
