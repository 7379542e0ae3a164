// The session transcripts in "session-transcripts" of the data folder: one
// append-only ".jsonl" file per session and "index.json", the summaries of at
// most 200 transcripts, oldest first. Every operation takes the store file's
// path (the data folder is its folder) and reports failures as values.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/result.h"
#include "session/session_transcript_file_records.h"

namespace zarvo {

// The most transcripts the index keeps; the oldest beyond it lose their file.
inline constexpr size_t kTranscriptIndexLimit = 200;

// "session-transcripts" in the data folder, created when missing.
Result<std::filesystem::path> session_transcripts_dir(const std::filesystem::path& store_path);
// The transcript file of a session (its legacy-named file taken over).
Result<std::filesystem::path> session_transcript_path(const std::filesystem::path& store_path,
                                                      const std::string& session_id);

// Appends one entry line, creating the file when missing.
Status append_transcript_entry(const std::filesystem::path& store_path, const std::string& session_id,
                               const SessionTranscriptFileEntry& entry);
// Appends the entries' lines in order with one write, creating the file when
// missing: they land together at the end, whoever else appended before.
// `version_after`: the held values' version once they grew by exactly these
// entries (0 when the file was not the held version, or changed beside).
Status append_transcript_entries(const std::filesystem::path& store_path, const std::string& session_id,
                                 std::span<const SessionTranscriptFileEntry> entries,
                                 uint64_t* version_after = nullptr);
// The readable entries in file order; none when the file does not exist.
Result<std::vector<SessionTranscriptFileEntry>> read_transcript_entries(const std::filesystem::path& store_path,
                                                                        const std::string& session_id);

// What a write needs of a session's transcript: the values of its message
// entries in file order, beside each the message a later turn's history
// reads it back as (`history_provider_message`), and whether it holds a
// compaction boundary.
struct TranscriptMessageValues {
  std::vector<Json> messages;
  std::vector<std::optional<Json>> read_back;
  bool has_compaction = false;
  // Drawn anew whenever the values are read from the file or grow by an
  // append of this process (never stored): while it stays, so do they.
  uint64_t version = 0;
};
// Calls `use` with the session's transcript messages. The file is read whole
// the first time; afterwards what this process read and appended is used for
// as long as the file is the version it left (device, inode, size and
// modification time): any other change makes it read again. A read failure
// is returned and `use` is not called.
Status with_transcript_message_values(const std::filesystem::path& store_path, const std::string& session_id,
                                      const std::function<void(const TranscriptMessageValues&)>& use);
// Forgets what this process holds of every transcript, so the next use reads
// the files again.
void forget_held_transcripts();

// The index's summaries in stored order; none when it does not exist. An
// unreadable index is an error, never rebuilt.
Result<std::vector<SessionTranscriptFileMeta>> read_transcript_index(const std::filesystem::path& store_path);
Status write_transcript_index(const std::filesystem::path& store_path,
                              const std::vector<SessionTranscriptFileMeta>& sessions);
// Replaces the session's summary (keeping its createdAt) or appends it, sorts
// by updatedAt, keeps the newest 200 and deletes the dropped transcripts.
Status upsert_transcript_index_entry(const std::filesystem::path& store_path, SessionTranscriptFileMeta meta);
// The same in two steps. Made ready: under the index lock, which it keeps until it is
// committed or dropped, the updated index flushed beside the old one, and
// the entries that fell out of it. Dropping it leaves the index as it was.
struct StagedTranscriptIndexUpsert {
  std::unique_lock<std::mutex> lock;
  StagedReplacement index_file;
  std::vector<SessionTranscriptFileMeta> sessions;
  std::vector<SessionTranscriptFileMeta> dropped;
};
Result<StagedTranscriptIndexUpsert> stage_transcript_index_upsert(const std::filesystem::path& store_path,
                                                                  SessionTranscriptFileMeta meta);
// Puts the staged index in place, lets the lock go, and deletes the
// transcripts of the entries that fell out.
Status commit_transcript_index_upsert(const std::filesystem::path& store_path, StagedTranscriptIndexUpsert staged);

// After a compaction: the session's first summary gets hasCompaction, the
// given summary and updatedAt; the index is written (not re-sorted) even when
// the session has no summary.
Status mark_transcript_index_compaction(const std::filesystem::path& store_path, const std::string& session_id,
                                        const std::string& summary, const std::string& updated_at);
// Drops every summary of the session; the index is written only when one was.
Status remove_transcript_index_entry(const std::filesystem::path& store_path, const std::string& session_id);

}  // namespace zarvo
