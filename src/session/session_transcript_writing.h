// Writing a session's transcript and bundle after a turn, recording a
// compaction, copying both to a forked session, looking up a transcript's
// summary, and deleting a session's bundle and transcript.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "session/git_branch.h"
#include "session/session_transcript_file_records.h"

namespace zarvo {

struct HeldBundleMessagesText;

// What a transcript write left, or what was found of a turn's list before
// its first write: the held transcript's version (0: unknown), how many
// first messages of the list it held then, and the position among its
// message entries after the last of them, from which a later message of the
// list is looked for (none after a write: its metadata entry ends the file).
struct TranscriptWriteMark {
  uint64_t version = 0;
  size_t count = 0;
  size_t after = static_cast<size_t>(-1);
};

struct AppState;

// What a transcript records of the chat session in the store.
struct SessionTranscriptFields {
  std::string title = "New Chat";
  std::optional<std::string> mode;
  std::optional<std::string> tag;
  std::optional<int64_t> pr_number;
  std::optional<std::string> pr_url;
  std::optional<std::string> worktree_path;
};

// The session's title and its metadata's "mode", "tag", "prNumber", "prUrl"
// and "worktreePath"; "New Chat" and nothing else for a session not in the
// store. Takes the store lock.
Result<SessionTranscriptFields> session_transcript_fields(AppState& state, const std::string& session_id);

// The transcript summary of a session (or "latest"); none when it has none.
Result<std::optional<SessionTranscriptFileMeta>> get_session_transcript_meta(const std::filesystem::path& store_path,
                                                                             const std::string& session_id);

// After a turn or a tool round: rewrites the bundle with `messages`, appends
// the messages the transcript does not hold yet (those after the longest run
// of first messages found in order among its message entries, as stored or
// as read back into a later turn's history) and one metadata entry, and
// updates the transcript index. What the transcript holds is read whole only
// when this process does not hold the file's current version. For a caller
// whose list only grows (a turn's history): `held`, the bundle text of the
// list's first messages, brought up to the whole list; `mark`, what its last
// write left: while the transcript is still the version that write left,
// the messages that write covered are all held and are not looked for again.
Status write_session_transcript(AppState& state, const std::string& session_id, const std::string& protocol,
                                const std::string& runtime_mode, const std::optional<std::string>& model_name,
                                const std::vector<Json>& messages, HeldBundleMessagesText* held = nullptr,
                                TranscriptWriteMark* mark = nullptr);

// Finds, while a turn's first request is out, which first messages of its
// list (the history so far) the session's transcript holds, so its first
// write looks only for the messages added since, while the transcript is
// still that version. Failures are left to the write.
void mark_transcript_history(const std::filesystem::path& store_path, const std::string& session_id,
                             const std::vector<Json>& messages, TranscriptWriteMark& mark);

// Reads what a later `write_session_transcript` of the session needs of its
// transcript, so that write finds it held; for a turn to call while its
// first request is out. Failures are left to the write.
void read_session_transcript_ahead(const std::filesystem::path& store_path, const std::string& session_id);

// After a compaction: appends a compaction boundary preserving the last 8
// message entries and marks the session's transcript summary.
Status rewrite_session_transcript(const std::filesystem::path& store_path, const std::string& session_id,
                                  const std::string& summary);

// After a fork: copies the source's bundle and transcript to the target.
Status export_session_transcript(AppState& state, const std::string& source_session_id,
                                 const std::string& target_session_id);

// Deletes the session's bundle and transcript with their index entries.
// Failures on the bundle side are reported; the transcript side is best effort.
Status delete_session_runtime_files(const std::filesystem::path& store_path, const std::string& session_id);

// Whether two JSON values are equal as stored values: an integer never equals
// a fraction (1 and 1.0 differ).
bool json_values_identical(const Json& a, const Json& b);

}  // namespace zarvo
