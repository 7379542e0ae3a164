// The knowledge library's saved videos, captured notes and their authors as
// the store keeps them. Every member is always written, unset ones as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// A YouTube video saved into the knowledge library; a cached view of its
// folder, which stays the source of truth.
struct YoutubeVideoRecord {
  std::string id;
  std::string video_id;
  std::string video_url;
  std::string title;
  std::optional<std::string> original_title;
  std::string description;
  std::optional<std::string> summary;
  std::string thumbnail_url;
  bool has_subtitle = false;
  std::optional<std::string> subtitle_content;
  std::optional<std::string> subtitle_error;
  std::optional<std::string> status;
  std::string created_at;
  std::optional<std::string> folder_path;

  bool operator==(const YoutubeVideoRecord&) const = default;

  static constexpr std::string_view record_name = "YoutubeVideoRecord";
  template <class Self = YoutubeVideoRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("videoId", &Self::video_id),
        field("videoUrl", &Self::video_url),
        field("title", &Self::title),
        field("originalTitle", &Self::original_title),
        field("description", &Self::description),
        field("summary", &Self::summary),
        field("thumbnailUrl", &Self::thumbnail_url),
        field("hasSubtitle", &Self::has_subtitle),
        field("subtitleContent", &Self::subtitle_content),
        field("subtitleError", &Self::subtitle_error),
        field("status", &Self::status),
        field("createdAt", &Self::created_at),
        field("folderPath", &Self::folder_path),
    };
  }
};

// The engagement counts of a captured note, always present in the note.
struct KnowledgeNoteStatsRecord {
  int64_t likes = 0;
  std::optional<int64_t> collects;

  bool operator==(const KnowledgeNoteStatsRecord&) const = default;

  static constexpr std::string_view record_name = "KnowledgeNoteStatsRecord";
  template <class Self = KnowledgeNoteStatsRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("likes", &Self::likes),
        field("collects", &Self::collects),
    };
  }
};

// A note captured from a web platform. `images` is a plain list ([] when
// there are none); `tags` is optional, so unset and empty stay apart.
struct KnowledgeNoteRecord {
  std::string id;
  std::optional<std::string> type;
  std::optional<std::string> source_domain;
  std::optional<std::string> source_link;
  std::optional<std::string> source_url;
  std::string title;
  std::string author;
  std::optional<std::string> author_id;
  std::optional<std::string> author_url;
  std::optional<std::string> author_avatar_url;
  std::optional<std::string> author_description;
  std::string content;
  std::optional<std::string> excerpt;
  std::optional<std::string> site_name;
  std::optional<std::string> capture_kind;
  std::optional<Json> metadata;
  std::optional<std::string> html_file;
  std::optional<std::string> html_file_url;
  std::vector<std::string> images;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> cover;
  std::optional<std::string> video;
  std::optional<std::string> video_url;
  std::optional<std::string> transcript;
  std::optional<std::string> transcription_status;
  KnowledgeNoteStatsRecord stats;
  std::string created_at;
  std::optional<std::string> folder_path;

  bool operator==(const KnowledgeNoteRecord&) const = default;

  static constexpr std::string_view record_name = "KnowledgeNoteRecord";
  template <class Self = KnowledgeNoteRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("type", &Self::type),
        field("sourceDomain", &Self::source_domain),
        field("sourceLink", &Self::source_link),
        field("sourceUrl", &Self::source_url),
        field("title", &Self::title),
        field("author", &Self::author),
        field("authorId", &Self::author_id),
        field("authorUrl", &Self::author_url),
        field("authorAvatarUrl", &Self::author_avatar_url),
        field("authorDescription", &Self::author_description),
        field("content", &Self::content),
        field("excerpt", &Self::excerpt),
        field("siteName", &Self::site_name),
        field("captureKind", &Self::capture_kind),
        field("metadata", &Self::metadata),
        field("htmlFile", &Self::html_file),
        field("htmlFileUrl", &Self::html_file_url),
        field("images", &Self::images),
        field("tags", &Self::tags),
        field("cover", &Self::cover),
        field("video", &Self::video),
        field("videoUrl", &Self::video_url),
        field("transcript", &Self::transcript),
        field("transcriptionStatus", &Self::transcription_status),
        field("stats", &Self::stats),
        field("createdAt", &Self::created_at),
        field("folderPath", &Self::folder_path),
    };
  }
};

// An author seen across captured notes. `noteCount` is stored as given; it is
// not recomputed from `linkedNoteIds`.
struct KnowledgeAuthorRecord {
  std::string id;
  std::string type;
  std::string name;
  std::string platform;
  std::optional<std::string> platform_user_id;
  std::optional<std::string> handle;
  std::optional<std::string> profile_url;
  std::optional<std::string> avatar_url;
  std::optional<std::string> description;
  std::optional<std::string> source_domain;
  std::vector<std::string> linked_note_ids;
  int64_t note_count = 0;
  std::string first_seen_at;
  std::optional<std::string> latest_note_at;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> folder_path;

  bool operator==(const KnowledgeAuthorRecord&) const = default;

  static constexpr std::string_view record_name = "KnowledgeAuthorRecord";
  template <class Self = KnowledgeAuthorRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("type", &Self::type),
        field("name", &Self::name),
        field("platform", &Self::platform),
        field("platformUserId", &Self::platform_user_id),
        field("handle", &Self::handle),
        field("profileUrl", &Self::profile_url),
        field("avatarUrl", &Self::avatar_url),
        field("description", &Self::description),
        field("sourceDomain", &Self::source_domain),
        field("linkedNoteIds", &Self::linked_note_ids),
        field("noteCount", &Self::note_count),
        field("firstSeenAt", &Self::first_seen_at),
        field("latestNoteAt", &Self::latest_note_at),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("folderPath", &Self::folder_path),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<YoutubeVideoRecord>;
extern template struct Codec<KnowledgeNoteRecord>;
extern template struct Codec<KnowledgeAuthorRecord>;

}  // namespace zarvo
