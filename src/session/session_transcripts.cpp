// Transcript files and the transcript index. Entries are only appended; each
// read-modify-write of the index runs under that index file's lock and the
// index is replaced whole through a temporary file.
#include "session/session_transcripts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app_state/file_lock_table.h"
#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_basics.h"
#include "logging/file_io.h"
#include "session/runtime_file_io.h"
#include "session/runtime_index_order.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIndexName = "index.json";

Result<std::vector<SessionTranscriptFileMeta>> read_index_at(const fs::path& dir) {
  ZARVO_TRY_ASSIGN(auto text, read_file_if_present(dir / kIndexName));
  if (!text) return std::vector<SessionTranscriptFileMeta>{};
  ZARVO_TRY_ASSIGN(SessionTranscriptFileIndex index, read_record_text<SessionTranscriptFileIndex>(*text));
  return std::move(index.sessions);
}

Status write_index_at(const fs::path& dir, const std::vector<SessionTranscriptFileMeta>& sessions) {
  SessionTranscriptFileIndex index{sessions};
  return write_file_replacing(dir / kIndexName, record_text(index));
}

}  // namespace

Result<fs::path> session_transcripts_dir(const fs::path& store_path) {
  return session_data_subdir(store_path, "session-transcripts");
}

Result<fs::path> session_transcript_path(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_transcripts_dir(store_path));
  return session_runtime_file_path(dir, session_id, "jsonl");
}

Status append_transcript_entry(const fs::path& store_path, const std::string& session_id,
                               const SessionTranscriptFileEntry& entry) {
  return append_transcript_entries(store_path, session_id, std::span<const SessionTranscriptFileEntry>(&entry, 1));
}

Status append_transcript_entries(const fs::path& store_path, const std::string& session_id,
                                 std::span<const SessionTranscriptFileEntry> entries) {
  if (entries.empty()) return ok_status();
  ZARVO_TRY_ASSIGN(fs::path path, session_transcript_path(store_path, session_id));
  std::string lines;
  for (const SessionTranscriptFileEntry& entry : entries) lines += transcript_entry_line(entry);
  // One write in append mode: the lines land whole at the end, whoever else
  // appended before.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kStoredFileMode);
  if (fd < 0) return Error{errno_error_text(errno)};
  Status written = write_all_to_fd(fd, lines);
  if (::close(fd) != 0 && written.ok()) return Error{errno_error_text(errno)};
  return written;
}

Result<std::vector<SessionTranscriptFileEntry>> read_transcript_entries(const fs::path& store_path,
                                                                       const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path path, session_transcript_path(store_path, session_id));
  ZARVO_TRY_ASSIGN(auto text, read_file_if_present(path));
  if (!text) return std::vector<SessionTranscriptFileEntry>{};
  if (!is_valid_utf8(*text)) return Error{"stream did not contain valid UTF-8"};
  return read_transcript_entries_text(*text);
}

Result<std::vector<SessionTranscriptFileMeta>> read_transcript_index(const fs::path& store_path) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_transcripts_dir(store_path));
  return read_index_at(dir);
}

Status write_transcript_index(const fs::path& store_path, const std::vector<SessionTranscriptFileMeta>& sessions) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_transcripts_dir(store_path));
  auto lock = lock_file_path(dir / kIndexName);
  return write_index_at(dir, sessions);
}

Result<StagedTranscriptIndexUpsert> stage_transcript_index_upsert(const fs::path& store_path,
                                                                  SessionTranscriptFileMeta meta) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_transcripts_dir(store_path));
  StagedTranscriptIndexUpsert staged;
  staged.lock = lock_file_path(dir / kIndexName);
  ZARVO_TRY_ASSIGN(auto sessions, read_index_at(dir));
  auto same = std::find_if(sessions.begin(), sessions.end(),
                           [&](const SessionTranscriptFileMeta& m) { return m.session_id == meta.session_id; });
  if (same != sessions.end()) {
    meta.created_at = same->created_at;
    *same = std::move(meta);
  } else {
    sessions.push_back(std::move(meta));
  }
  staged.dropped = sort_and_cap_runtime_index(sessions, kTranscriptIndexLimit);
  ZARVO_TRY_ASSIGN(staged.index_file, StagedReplacement::stage(dir / kIndexName,
                                                               record_text(SessionTranscriptFileIndex{sessions}),
                                                               kRuntimeFileMode));
  return staged;
}

Status commit_transcript_index_upsert(const fs::path& store_path, StagedTranscriptIndexUpsert staged) {
  ZARVO_TRY_STATUS(staged.index_file.commit());
  staged.lock.unlock();
  for (const auto& old : staged.dropped) {
    ZARVO_TRY_ASSIGN(fs::path path, session_transcript_path(store_path, old.session_id));
    (void)remove_file_if_present(path);
  }
  return ok_status();
}

Status upsert_transcript_index_entry(const fs::path& store_path, SessionTranscriptFileMeta meta) {
  ZARVO_TRY_ASSIGN(StagedTranscriptIndexUpsert staged, stage_transcript_index_upsert(store_path, std::move(meta)));
  return commit_transcript_index_upsert(store_path, std::move(staged));
}

Status mark_transcript_index_compaction(const fs::path& store_path, const std::string& session_id,
                                        const std::string& summary, const std::string& updated_at) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_transcripts_dir(store_path));
  auto lock = lock_file_path(dir / kIndexName);
  ZARVO_TRY_ASSIGN(auto sessions, read_index_at(dir));
  auto same = std::find_if(sessions.begin(), sessions.end(),
                           [&](const SessionTranscriptFileMeta& m) { return m.session_id == session_id; });
  if (same != sessions.end()) {
    same->has_compaction = true;
    same->summary = summary;
    same->updated_at = updated_at;
  }
  return write_index_at(dir, sessions);
}

Status remove_transcript_index_entry(const fs::path& store_path, const std::string& session_id) {
  ZARVO_TRY_ASSIGN(fs::path dir, session_transcripts_dir(store_path));
  auto lock = lock_file_path(dir / kIndexName);
  ZARVO_TRY_ASSIGN(auto sessions, read_index_at(dir));
  size_t before = sessions.size();
  std::erase_if(sessions, [&](const SessionTranscriptFileMeta& m) { return m.session_id == session_id; });
  if (sessions.size() == before) return ok_status();
  return write_index_at(dir, sessions);
}

}  // namespace zarvo
