// Reading and writing the session files beside the store.
#include "session/session_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kSessionsFolderLimit = 524288000;  // 500 MiB

template <class T>
void keep_first_by_id(std::vector<T>& rows) {
  std::set<std::string> seen;
  std::vector<T> kept;
  kept.reserve(rows.size());
  for (auto& row : rows) {
    if (seen.insert(row.id).second) kept.push_back(std::move(row));
  }
  rows = std::move(kept);
}

}  // namespace

std::string session_file_entry_text(const SessionFileEntry& entry) {
  return std::visit(
      [](const auto& record) -> std::string {
        using T = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<T, ChatSessionRecord>) return record_entry_text(record, "session");
        else if constexpr (std::is_same_v<T, ChatMessageRecord>) return record_entry_text(record, "message");
        else if constexpr (std::is_same_v<T, ChatSessionContextRecord>) return record_entry_text(record, "context");
        else if constexpr (std::is_same_v<T, SessionTranscriptRecord>) return record_entry_text(record, "transcript");
        else if constexpr (std::is_same_v<T, SessionCheckpointRecord>) return record_entry_text(record, "checkpoint");
        else return record_entry_text(record, "toolResult");
      },
      entry);
}

Result<fs::path> store_parent_dir(const fs::path& store_path) {
  fs::path parent = store_path.parent_path();
  if (parent.empty()) return Error{"Zarvo store root is unavailable"};
  return ensure_dir(parent);
}

Result<fs::path> ensure_sessions_dir(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  return ensure_dir(parent / "sessions");
}

Result<fs::path> ensure_session_artifacts_dir(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  return ensure_dir(parent / "session-artifacts");
}

Result<fs::path> session_file_path(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_sessions_dir(store_path));
  return dir / (sanitize_file_name(session_id) + ".jsonl");
}

Result<std::vector<SessionIndexEntry>> read_session_index(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_sessions_dir(store_path));
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(dir / "index.json"));
  return read_json_text_as<std::vector<SessionIndexEntry>>(text);
}

Status write_session_index(const fs::path& store_path, const std::vector<SessionIndexEntry>& entries) {
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_sessions_dir(store_path));
  return write_file_replacing(dir / "index.json", dir / "index.json.tmp", to_pretty_text(entries), false);
}

Status write_session_file(const fs::path& store_path, const std::string& session_id,
                          const std::vector<SessionFileEntry>& entries) {
  ZARVO_TRY_ASSIGN(fs::path path, session_file_path(store_path, session_id));
  fs::path temp = path;
  temp.replace_extension("jsonl.tmp");
  std::string text;
  for (const auto& entry : entries) {
    text += session_file_entry_text(entry);
    text.push_back('\n');
  }
  return write_file_replacing(path, temp, text, false);
}

Status write_session_artifacts(const fs::path& store_path, const std::vector<PersistedSessionArtifacts>& groups) {
  std::set<fs::path> written;
  for (const auto& group : groups) {
    ZARVO_TRY_ASSIGN(fs::path dir, ensure_session_artifacts_dir(store_path));
    fs::path path = dir / (sanitize_file_name(group.session_id) + ".json");
    // Artifacts are rewritten whole; the rename keeps a failed write from
    // leaving half a file behind.
    ZARVO_TRY_STATUS(write_file_atomic(path, record_text(group)));
    written.insert(path);
  }
  ZARVO_TRY_ASSIGN(fs::path dir, ensure_session_artifacts_dir(store_path));
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Error{io_error_text(ec)};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Error{io_error_text(ec)};
    const fs::path& p = it->path();
    if (p.extension() == ".json" && !written.count(p)) {
      std::error_code rm;
      fs::remove(p, rm);
    }
  }
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

void collect_session_files_for_save(SessionRowGroup& group) {
  keep_first_by_id(group.chat_messages);
  keep_first_by_id(group.session_transcript_records);
  keep_first_by_id(group.session_checkpoints);
  keep_first_by_id(group.session_tool_results);
}

void prune_session_files(const fs::path& store_path) {
  auto dir = ensure_sessions_dir(store_path);
  if (!dir.ok()) return;
  uintmax_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(*dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code st;
    if (it->is_symlink(st) || !it->is_regular_file(st)) continue;
    uintmax_t size = it->file_size(st);
    if (!st) total += size;
  }
  if (total < kSessionsFolderLimit) return;
  auto index = read_session_index(store_path);
  if (!index.ok()) return;
  std::vector<SessionIndexEntry> candidates;
  for (const auto& e : *index)
    if (!e.archived) candidates.push_back(e);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.updated_at < b.updated_at; });
  uintmax_t removed = 0;
  std::set<std::string> reached;
  for (const auto& c : candidates) {
    uintmax_t left = total > removed ? total - removed : 0;
    if (left < kSessionsFolderLimit) break;
    reached.insert(c.id);
    auto path = session_file_path(store_path, c.id);
    if (!path.ok()) continue;
    std::error_code st;
    uintmax_t size = fs::file_size(*path, st);
    if (!st) removed += size;
    fs::remove(*path, st);
  }
  auto again = read_session_index(store_path);
  if (!again.ok()) return;
  std::vector<SessionIndexEntry> kept;
  for (auto& e : *again)
    if (!reached.count(e.id)) kept.push_back(std::move(e));
  (void)write_session_index(store_path, kept);
}

Status delete_session_runtime_files(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  std::string name = sanitize_file_name(session_id);
  std::error_code ec;
  fs::remove(parent / "session-transcripts" / (name + ".jsonl"), ec);
  if (ec) return Error{io_error_text(ec)};
  fs::remove(parent / "session-bundles" / (name + ".json"), ec);
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

}  // namespace zarvo
