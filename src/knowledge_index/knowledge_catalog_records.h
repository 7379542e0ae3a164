// The knowledge catalog's records: one item of the catalog (as written and as
// a page lists it), one file row, and one page of the catalog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct KnowledgeCatalogSummary {
  std::string item_id;
  std::string kind;
  std::optional<std::string> note_type;
  std::optional<std::string> capture_kind;
  std::string title;
  std::string author;
  std::optional<std::string> author_id;
  std::optional<std::string> author_url;
  std::optional<std::string> site_name;
  std::optional<std::string> source_url;
  std::optional<std::string> folder_path;
  std::optional<std::string> root_path;
  std::optional<std::string> cover_url;
  std::optional<std::string> thumbnail_url;
  std::string preview_text;
  std::string scope = "workspace-shared";
  std::optional<std::string> owner_type;
  std::optional<std::string> owner_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> language;
  bool has_video = false;
  bool has_transcript = false;
  std::vector<std::string> tags;
  std::optional<std::string> status;
  std::vector<std::string> sample_files;
  int64_t file_count = 0;
  std::string item_hash;
  bool ready_for_wander = false;
  std::optional<std::string> wander_index_status;
  std::optional<std::string> visual_search_summary;
  std::optional<std::string> visual_search_path;
  std::optional<int64_t> visual_search_page;
  std::optional<std::string> visual_search_unit_id;
  std::vector<std::string> visual_search_evidence_refs;
  std::optional<std::string> visual_search_thumbnail_path;

  static constexpr std::string_view record_name = "KnowledgeCatalogSummary";
  template <class Self = KnowledgeCatalogSummary>
  static constexpr auto record_fields() {
    return std::tuple{
        field("itemId", &Self::item_id),
        field("kind", &Self::kind),
        field("noteType", &Self::note_type),
        field("captureKind", &Self::capture_kind),
        field("title", &Self::title),
        field("author", &Self::author),
        field("authorId", &Self::author_id),
        field("authorUrl", &Self::author_url),
        field("siteName", &Self::site_name),
        field("sourceUrl", &Self::source_url),
        field("folderPath", &Self::folder_path),
        field("rootPath", &Self::root_path),
        field("coverUrl", &Self::cover_url),
        field("thumbnailUrl", &Self::thumbnail_url),
        field("previewText", &Self::preview_text),
        field("scope", &Self::scope),
        field("ownerType", &Self::owner_type),
        field("ownerId", &Self::owner_id),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("language", &Self::language),
        field("hasVideo", &Self::has_video),
        field("hasTranscript", &Self::has_transcript),
        field("tags", &Self::tags),
        field("status", &Self::status),
        field("sampleFiles", &Self::sample_files),
        field("fileCount", &Self::file_count),
        field("itemHash", &Self::item_hash),
        field("readyForWander", &Self::ready_for_wander),
        field("wanderIndexStatus", &Self::wander_index_status),
        field("visualSearchSummary", &Self::visual_search_summary),
        field("visualSearchPath", &Self::visual_search_path),
        field("visualSearchPage", &Self::visual_search_page),
        field("visualSearchUnitId", &Self::visual_search_unit_id),
        field("visualSearchEvidenceRefs", &Self::visual_search_evidence_refs),
        field("visualSearchThumbnailPath", &Self::visual_search_thumbnail_path),
    };
  }
};

struct KnowledgeCatalogFile {
  std::string file_path;
  std::string item_id;
  std::string content_hash;
  int64_t size_bytes = 0;
  int64_t mtime_ms = 0;
  std::string role;
};

struct KnowledgeCatalogPage {
  std::vector<KnowledgeCatalogSummary> items;
  std::optional<std::string> next_cursor;
  int64_t total = 0;
  Json kind_counts = Json::object();

  static constexpr std::string_view record_name = "KnowledgeCatalogPage";
  template <class Self = KnowledgeCatalogPage>
  static constexpr auto record_fields() {
    return std::tuple{
        field("items", &Self::items),
        field("nextCursor", &Self::next_cursor),
        field("total", &Self::total),
        field("kindCounts", &Self::kind_counts),
    };
  }
};

}  // namespace zarvo
