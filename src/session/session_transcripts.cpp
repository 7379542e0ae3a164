// Transcript files and the transcript index. Entries are only appended; each
// read-modify-write of the index runs under that index file's lock and the
// index is replaced whole through a temporary file.
#include "session/session_transcripts.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>

#include "app_state/file_lock_table.h"
#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "core/atomic_file.h"
#include "core/file_identity.h"
#include "core/paths.h"
#include "helpers/text_basics.h"
#include "logging/file_io.h"
#include "session/held_file_copies.h"
#include "session/history_messages.h"
#include "session/runtime_file_io.h"
#include "session/runtime_index_order.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIndexName = "index.json";

// The transcript indexes this process read or wrote lately, each with the
// version of the file it was taken from.
HeldFileCopies<std::vector<SessionTranscriptFileMeta>>& held_indexes() {
  static HeldFileCopies<std::vector<SessionTranscriptFileMeta>> held(8);
  return held;
}

void hold_index(const fs::path& dir, std::vector<SessionTranscriptFileMeta> sessions) {
  held_indexes().hold(dir / kIndexName, regular_file_identity(dir / kIndexName), std::move(sessions));
}

Result<std::vector<SessionTranscriptFileMeta>> read_index_at(const fs::path& dir) {
  // Taken before the read: an index replaced meanwhile is read again later.
  const std::optional<FileIdentity> identity = regular_file_identity(dir / kIndexName);
  if (auto held = held_indexes().find(dir / kIndexName, identity)) return std::move(*held);
  ZARVO_TRY_ASSIGN(auto text, read_file_if_present(dir / kIndexName));
  if (!text) return std::vector<SessionTranscriptFileMeta>{};
  ZARVO_TRY_ASSIGN(SessionTranscriptFileIndex index, read_record_text<SessionTranscriptFileIndex>(*text));
  held_indexes().hold(dir / kIndexName, identity, index.sessions);
  return std::move(index.sessions);
}

Status write_index_at(const fs::path& dir, const std::vector<SessionTranscriptFileMeta>& sessions) {
  SessionTranscriptFileIndex index{sessions};
  ZARVO_TRY_STATUS(write_file_replacing(dir / kIndexName, record_text(index)));
  hold_index(dir, sessions);
  return ok_status();
}

// The transcripts this process read or appended to lately, by path, each with
// the version of the file it holds (none: the file did not exist).
struct HeldTranscript {
  std::optional<FileIdentity> identity;
  TranscriptMessageValues values;
};
// A few sessions: those with a turn running or just ended.
constexpr size_t kHeldTranscriptLimit = 8;

struct HeldTranscripts {
  std::mutex mutex;
  std::map<std::string, HeldTranscript> by_path;
  // Paths, least recently used first.
  std::vector<std::string> order;

  void touch(const std::string& path) {
    std::erase(order, path);
    order.push_back(path);
    while (order.size() > kHeldTranscriptLimit) {
      by_path.erase(order.front());
      order.erase(order.begin());
    }
  }
  void forget(const std::string& path) {
    by_path.erase(path);
    std::erase(order, path);
  }
};

HeldTranscripts& held_transcripts() {
  static HeldTranscripts held;
  return held;
}

uint64_t next_values_version() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void hold_entries(TranscriptMessageValues& values, std::span<const SessionTranscriptFileEntry> entries) {
  for (const SessionTranscriptFileEntry& entry : entries) {
    if (const auto* message = std::get_if<TranscriptMessageEntry>(&entry.body)) {
      values.messages.push_back(message->message);
      values.read_back.push_back(history_provider_message(message->message));
    } else if (std::holds_alternative<TranscriptCompactBoundaryEntry>(entry.body)) {
      values.has_compaction = true;
    }
  }
  values.version = next_values_version();
}

FileIdentity identity_of(const struct stat& st) { return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// After an append of `bytes` bytes: the held transcript grows by the entries
// when the file was the held version before and grew by exactly those bytes;
// otherwise someone else changed it too and it is read again next time.
// Answers the held values' new version (0: not held any more).
uint64_t note_append(const fs::path& path, const std::optional<FileIdentity>& before,
                     const std::optional<FileIdentity>& after, size_t bytes,
                     std::span<const SessionTranscriptFileEntry> entries) {
  HeldTranscripts& held = held_transcripts();
  std::lock_guard lock(held.mutex);
  auto it = held.by_path.find(path.string());
  if (it == held.by_path.end()) return 0;
  HeldTranscript& transcript = it->second;
  const bool was_held = before && (transcript.identity ? *transcript.identity == *before : before->size == 0);
  if (!was_held || !after || after->size != before->size + static_cast<off_t>(bytes)) {
    held.forget(path.string());
    return 0;
  }
  hold_entries(transcript.values, entries);
  transcript.identity = after;
  return transcript.values.version;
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
                                 std::span<const SessionTranscriptFileEntry> entries, uint64_t* version_after) {
  if (version_after) *version_after = 0;
  if (entries.empty()) return ok_status();
  ZARVO_TRY_ASSIGN(fs::path path, session_transcript_path(store_path, session_id));
  std::string lines;
  for (const SessionTranscriptFileEntry& entry : entries) lines += transcript_entry_line(entry);
  // One write in append mode: the lines land whole at the end, whoever else
  // appended before.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kStoredFileMode);
  if (fd < 0) return Error{errno_error_text(errno)};
  struct stat st {};
  std::optional<FileIdentity> before, after;
  if (::fstat(fd, &st) == 0) before = identity_of(st);
  Status written = write_all_to_fd(fd, lines);
  if (written.ok() && ::fstat(fd, &st) == 0) after = identity_of(st);
  const uint64_t version = note_append(path, before, after, lines.size(), entries);
  if (version_after && written.ok()) *version_after = version;
  if (::close(fd) != 0 && written.ok()) return Error{errno_error_text(errno)};
  return written;
}

Status with_transcript_message_values(const fs::path& store_path, const std::string& session_id,
                                      const std::function<void(const TranscriptMessageValues&)>& use) {
  ZARVO_TRY_ASSIGN(fs::path path, session_transcript_path(store_path, session_id));
  HeldTranscripts& held = held_transcripts();
  std::lock_guard lock(held.mutex);
  // Taken before any read: a line appended meanwhile makes the next use
  // read the file again rather than miss it.
  const std::optional<FileIdentity> identity = regular_file_identity(path);
  auto it = held.by_path.find(path.string());
  if (it == held.by_path.end() || it->second.identity != identity) {
    if (it != held.by_path.end()) held.forget(path.string());
    ZARVO_TRY_ASSIGN(auto entries, read_transcript_entries(store_path, session_id));
    HeldTranscript transcript;
    transcript.identity = identity;
    hold_entries(transcript.values, entries);
    it = held.by_path.insert_or_assign(path.string(), std::move(transcript)).first;
  }
  held.touch(path.string());
  use(it->second.values);
  return ok_status();
}

void forget_held_transcripts() {
  HeldTranscripts& held = held_transcripts();
  std::lock_guard lock(held.mutex);
  held.by_path.clear();
  held.order.clear();
  held_indexes().clear();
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
  ZARVO_TRY_ASSIGN(staged.index_file,
                   StagedReplacement::stage(dir / kIndexName, record_text(SessionTranscriptFileIndex{sessions}),
                                            kRuntimeFileMode));
  staged.sessions = std::move(sessions);
  return staged;
}

Status commit_transcript_index_upsert(const fs::path& store_path, StagedTranscriptIndexUpsert staged) {
  ZARVO_TRY_STATUS(staged.index_file.commit());
  if (auto dir = session_transcripts_dir(store_path); dir.ok()) hold_index(*dir, std::move(staged.sessions));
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
