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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &YoutubeVideoRecord::id),
        field("videoId", &YoutubeVideoRecord::video_id),
        field("videoUrl", &YoutubeVideoRecord::video_url),
        field("title", &YoutubeVideoRecord::title),
        field("originalTitle", &YoutubeVideoRecord::original_title),
        field("description", &YoutubeVideoRecord::description),
        field("summary", &YoutubeVideoRecord::summary),
        field("thumbnailUrl", &YoutubeVideoRecord::thumbnail_url),
        field("hasSubtitle", &YoutubeVideoRecord::has_subtitle),
        field("subtitleContent", &YoutubeVideoRecord::subtitle_content),
        field("subtitleError", &YoutubeVideoRecord::subtitle_error),
        field("status", &YoutubeVideoRecord::status),
        field("createdAt", &YoutubeVideoRecord::created_at),
        field("folderPath", &YoutubeVideoRecord::folder_path),
    };
  }
};

// The engagement counts of a captured note, always present in the note.
struct KnowledgeNoteStatsRecord {
  int64_t likes = 0;
  std::optional<int64_t> collects;

  bool operator==(const KnowledgeNoteStatsRecord&) const = default;

  static constexpr std::string_view record_name = "KnowledgeNoteStatsRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("likes", &KnowledgeNoteStatsRecord::likes),
        field("collects", &KnowledgeNoteStatsRecord::collects),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &KnowledgeNoteRecord::id),
        field("type", &KnowledgeNoteRecord::type),
        field("sourceDomain", &KnowledgeNoteRecord::source_domain),
        field("sourceLink", &KnowledgeNoteRecord::source_link),
        field("sourceUrl", &KnowledgeNoteRecord::source_url),
        field("title", &KnowledgeNoteRecord::title),
        field("author", &KnowledgeNoteRecord::author),
        field("authorId", &KnowledgeNoteRecord::author_id),
        field("authorUrl", &KnowledgeNoteRecord::author_url),
        field("authorAvatarUrl", &KnowledgeNoteRecord::author_avatar_url),
        field("authorDescription", &KnowledgeNoteRecord::author_description),
        field("content", &KnowledgeNoteRecord::content),
        field("excerpt", &KnowledgeNoteRecord::excerpt),
        field("siteName", &KnowledgeNoteRecord::site_name),
        field("captureKind", &KnowledgeNoteRecord::capture_kind),
        field("metadata", &KnowledgeNoteRecord::metadata),
        field("htmlFile", &KnowledgeNoteRecord::html_file),
        field("htmlFileUrl", &KnowledgeNoteRecord::html_file_url),
        field("images", &KnowledgeNoteRecord::images),
        field("tags", &KnowledgeNoteRecord::tags),
        field("cover", &KnowledgeNoteRecord::cover),
        field("video", &KnowledgeNoteRecord::video),
        field("videoUrl", &KnowledgeNoteRecord::video_url),
        field("transcript", &KnowledgeNoteRecord::transcript),
        field("transcriptionStatus", &KnowledgeNoteRecord::transcription_status),
        field("stats", &KnowledgeNoteRecord::stats),
        field("createdAt", &KnowledgeNoteRecord::created_at),
        field("folderPath", &KnowledgeNoteRecord::folder_path),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &KnowledgeAuthorRecord::id),
        field("type", &KnowledgeAuthorRecord::type),
        field("name", &KnowledgeAuthorRecord::name),
        field("platform", &KnowledgeAuthorRecord::platform),
        field("platformUserId", &KnowledgeAuthorRecord::platform_user_id),
        field("handle", &KnowledgeAuthorRecord::handle),
        field("profileUrl", &KnowledgeAuthorRecord::profile_url),
        field("avatarUrl", &KnowledgeAuthorRecord::avatar_url),
        field("description", &KnowledgeAuthorRecord::description),
        field("sourceDomain", &KnowledgeAuthorRecord::source_domain),
        field("linkedNoteIds", &KnowledgeAuthorRecord::linked_note_ids),
        field("noteCount", &KnowledgeAuthorRecord::note_count),
        field("firstSeenAt", &KnowledgeAuthorRecord::first_seen_at),
        field("latestNoteAt", &KnowledgeAuthorRecord::latest_note_at),
        field("createdAt", &KnowledgeAuthorRecord::created_at),
        field("updatedAt", &KnowledgeAuthorRecord::updated_at),
        field("folderPath", &KnowledgeAuthorRecord::folder_path),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<YoutubeVideoRecord>;
extern template struct Codec<KnowledgeNoteRecord>;
extern template struct Codec<KnowledgeAuthorRecord>;

}  // namespace zarvo
