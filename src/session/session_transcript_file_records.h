// The records of a session's transcript files: one line of a transcript (a
// message, a metadata snapshot or a compaction boundary, tagged by "type"),
// the summary of one transcript and the transcript index {"sessions": [...]}.
//
// Transcript lines use snake_case keys and write every key, an unset optional
// as null. Summaries use camelCase keys, each of which may be missing; a plain
// text there refuses null (a null `title` makes the whole index unreadable).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "records/record.h"
#include "records/tagged_union.h"

namespace zarvo {

// One message of the conversation as it was sent to the model.
struct TranscriptMessageEntry {
  std::string entry_id;
  std::string session_id;
  Json message;
  std::string created_at;

  bool operator==(const TranscriptMessageEntry&) const = default;

  static constexpr std::string_view record_name = "Message";
  static constexpr std::string_view record_variant_of = "SessionTranscriptFileEntry";
  static constexpr std::string_view variant_tag = "message";
  template <class Self = TranscriptMessageEntry>
  static constexpr auto record_fields() {
    return std::tuple{
        field("entry_id", &Self::entry_id),
        field("session_id", &Self::session_id),
        field("message", &Self::message, kKeyRequired),
        field("created_at", &Self::created_at),
    };
  }
};

// A snapshot of the session's description when a turn was written.
struct TranscriptMetadataEntry {
  std::string entry_id;
  std::string session_id;
  std::optional<std::string> title;
  std::optional<std::string> tag;
  std::optional<std::string> git_branch;
  std::optional<std::string> worktree_path;
  std::optional<int64_t> pr_number;
  std::optional<std::string> pr_url;
  std::optional<std::string> mode;
  std::optional<std::string> runtime_mode;
  std::optional<std::string> protocol;
  std::optional<std::string> model_name;
  std::string created_at;

  bool operator==(const TranscriptMetadataEntry&) const = default;

  static constexpr std::string_view record_name = "Metadata";
  static constexpr std::string_view record_variant_of = "SessionTranscriptFileEntry";
  static constexpr std::string_view variant_tag = "metadata";
  template <class Self = TranscriptMetadataEntry>
  static constexpr auto record_fields() {
    return std::tuple{
        field("entry_id", &Self::entry_id),
        field("session_id", &Self::session_id),
        field("title", &Self::title),
        field("tag", &Self::tag),
        field("git_branch", &Self::git_branch),
        field("worktree_path", &Self::worktree_path),
        field("pr_number", &Self::pr_number),
        field("pr_url", &Self::pr_url),
        field("mode", &Self::mode),
        field("runtime_mode", &Self::runtime_mode),
        field("protocol", &Self::protocol),
        field("model_name", &Self::model_name),
        field("created_at", &Self::created_at),
    };
  }
};

// Marks a context compaction: its summary and the message entries that stay
// in the conversation after it.
struct TranscriptCompactBoundaryEntry {
  std::string entry_id;
  std::string session_id;
  std::string summary;
  std::vector<std::string> preserved_entry_ids;
  int64_t preserved_message_count = 0;
  std::string created_at;

  bool operator==(const TranscriptCompactBoundaryEntry&) const = default;

  static constexpr std::string_view record_name = "CompactBoundary";
  static constexpr std::string_view record_variant_of = "SessionTranscriptFileEntry";
  static constexpr std::string_view variant_tag = "compact_boundary";
  template <class Self = TranscriptCompactBoundaryEntry>
  static constexpr auto record_fields() {
    return std::tuple{
        field("entry_id", &Self::entry_id),
        field("session_id", &Self::session_id),
        field("summary", &Self::summary),
        field("preserved_entry_ids", &Self::preserved_entry_ids),
        field("preserved_message_count", &Self::preserved_message_count),
        field("created_at", &Self::created_at),
    };
  }
};

// One line of a transcript file.
struct SessionTranscriptFileEntry {
  std::variant<TranscriptMessageEntry, TranscriptMetadataEntry, TranscriptCompactBoundaryEntry> body;

  bool operator==(const SessionTranscriptFileEntry&) const = default;

  static constexpr std::string_view union_name = "SessionTranscriptFileEntry";
  static constexpr std::string_view union_tag_key = "type";
};

// The summary of one transcript in the transcript index.
struct SessionTranscriptFileMeta {
  std::string session_id;
  std::string created_at;
  std::string updated_at;
  std::string title;
  std::string summary;
  std::string protocol;
  std::string runtime_mode;
  std::optional<std::string> mode;
  std::optional<std::string> model_name;
  std::optional<std::string> tag;
  std::optional<std::string> git_branch;
  std::optional<std::string> worktree_path;
  std::optional<int64_t> pr_number;
  std::optional<std::string> pr_url;
  int64_t message_count = 0;
  bool has_compaction = false;

  bool operator==(const SessionTranscriptFileMeta&) const = default;

  static constexpr std::string_view record_name = "SessionTranscriptFileMeta";
  static constexpr bool record_defaults = true;
  template <class Self = SessionTranscriptFileMeta>
  static constexpr auto record_fields() {
    return std::tuple{
        field("sessionId", &Self::session_id),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("title", &Self::title),
        field("summary", &Self::summary),
        field("protocol", &Self::protocol),
        field("runtimeMode", &Self::runtime_mode),
        field("mode", &Self::mode),
        field("modelName", &Self::model_name),
        field("tag", &Self::tag),
        field("gitBranch", &Self::git_branch),
        field("worktreePath", &Self::worktree_path),
        field("prNumber", &Self::pr_number),
        field("prUrl", &Self::pr_url),
        field("messageCount", &Self::message_count),
        field("hasCompaction", &Self::has_compaction),
    };
  }
};

// "session-transcripts/index.json".
struct SessionTranscriptFileIndex {
  std::vector<SessionTranscriptFileMeta> sessions;

  bool operator==(const SessionTranscriptFileIndex&) const = default;

  static constexpr std::string_view record_name = "SessionTranscriptFileIndex";
  static constexpr bool record_defaults = true;
  template <class Self = SessionTranscriptFileIndex>
  static constexpr auto record_fields() {
    return std::tuple{field("sessions", &Self::sessions)};
  }
};

// The written form of a transcript line: one compact object, "type" first,
// every key (null when unset), then a line feed.
std::string transcript_entry_line(const SessionTranscriptFileEntry& entry);
// Reads one transcript line; nothing when it is not a valid entry.
std::optional<SessionTranscriptFileEntry> read_transcript_entry_line(std::string_view line);
// Reads a transcript's text line by line; unreadable lines are skipped.
std::vector<SessionTranscriptFileEntry> read_transcript_entries_text(std::string_view text);

// Compiled once, in the .cpp beside this header.
extern template struct Codec<TranscriptMessageEntry>;
extern template struct Codec<TranscriptMetadataEntry>;
extern template struct Codec<TranscriptCompactBoundaryEntry>;
extern template struct Codec<SessionTranscriptFileMeta>;
extern template struct Codec<SessionTranscriptFileIndex>;

}  // namespace zarvo
