// The requests by which capture tools, the daemon's knowledge routes and the
// knowledge channels hand entries, images, document folders, batches, Zhihu
// answers and articles and Xiaohongshu notes to the knowledge ingest.
//
// Every request record is all-defaulted: no key is required, exact camelCase
// keys only (others skipped), null only where the member is optional, counts
// are JSON integers in i64. Each may come as an object or as a positional
// array in member order (a short array fills defaults, a long one is refused).
// They are read from request text (`read_record_text`: a repeated key and text
// after the value are refused) or from a parsed payload (`read_record_value`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// Where a captured item comes from and who captured it.
struct KnowledgeSourceInput {
  std::optional<std::string> app_id;
  std::optional<std::string> plugin_id;
  std::optional<std::string> external_id;
  std::optional<std::string> source_domain;
  std::optional<std::string> source_link;
  std::optional<std::string> source_url;
  std::optional<std::string> captured_at;

  bool operator==(const KnowledgeSourceInput&) const = default;

  static constexpr std::string_view record_name = "KnowledgeSourceInput";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeSourceInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("appId", &Self::app_id),           field("pluginId", &Self::plugin_id),
        field("externalId", &Self::external_id), field("sourceDomain", &Self::source_domain),
        field("sourceLink", &Self::source_link), field("sourceUrl", &Self::source_url),
        field("capturedAt", &Self::captured_at),
    };
  }
};

// How a repeated capture is treated and what the capturing program asks for.
struct KnowledgeIngestOptionsInput {
  std::optional<std::string> dedupe_key;
  bool allow_update = true;
  bool summarize = false;
  bool transcribe = false;

  bool operator==(const KnowledgeIngestOptionsInput&) const = default;

  static constexpr std::string_view record_name = "KnowledgeIngestOptionsInput";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeIngestOptionsInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("dedupeKey", &Self::dedupe_key),
        field("allowUpdate", &Self::allow_update),
        field("summarize", &Self::summarize),
        field("transcribe", &Self::transcribe),
    };
  }
};

// An entry's engagement counts on its platform.
struct KnowledgeEntryStatsInput {
  std::optional<int64_t> likes;
  std::optional<int64_t> collects;

  bool operator==(const KnowledgeEntryStatsInput&) const = default;

  static constexpr std::string_view record_name = "KnowledgeEntryStatsInput";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeEntryStatsInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("likes", &Self::likes),
        field("collects", &Self::collects),
    };
  }
};

// The captured text of an entry and its descriptive fields, as sent (not
// trimmed: the import trims what it uses).
struct KnowledgeEntryContentInput {
  std::string title;
  std::optional<std::string> author;
  std::optional<std::string> author_id;
  std::optional<std::string> author_url;
  std::optional<std::string> author_profile_url;
  std::optional<std::string> author_avatar_url;
  std::optional<std::string> author_description;
  std::optional<std::string> author_platform_user_id;
  std::optional<std::string> text;
  std::optional<std::string> excerpt;
  std::optional<std::string> html;
  std::optional<std::string> description;
  std::optional<std::string> summary;
  std::optional<std::string> site_name;
  std::optional<std::string> transcript;
  std::vector<std::string> tags;
  std::optional<KnowledgeEntryStatsInput> stats;
  std::optional<Json> metadata;

  bool operator==(const KnowledgeEntryContentInput&) const = default;

  static constexpr std::string_view record_name = "KnowledgeEntryContentInput";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeEntryContentInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("title", &Self::title),
        field("author", &Self::author),
        field("authorId", &Self::author_id),
        field("authorUrl", &Self::author_url),
        field("authorProfileUrl", &Self::author_profile_url),
        field("authorAvatarUrl", &Self::author_avatar_url),
        field("authorDescription", &Self::author_description),
        field("authorPlatformUserId", &Self::author_platform_user_id),
        field("text", &Self::text),
        field("excerpt", &Self::excerpt),
        field("html", &Self::html),
        field("description", &Self::description),
        field("summary", &Self::summary),
        field("siteName", &Self::site_name),
        field("transcript", &Self::transcript),
        field("tags", &Self::tags),
        field("stats", &Self::stats),
        field("metadata", &Self::metadata),
    };
  }
};

// The addresses of an entry's media.
struct KnowledgeEntryAssetsInput {
  std::optional<std::string> cover_url;
  std::vector<std::string> image_urls;
  std::optional<std::string> video_url;
  std::optional<std::string> thumbnail_url;

  bool operator==(const KnowledgeEntryAssetsInput&) const = default;

  static constexpr std::string_view record_name = "KnowledgeEntryAssetsInput";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeEntryAssetsInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("coverUrl", &Self::cover_url),
        field("imageUrls", &Self::image_urls),
        field("videoUrl", &Self::video_url),
        field("thumbnailUrl", &Self::thumbnail_url),
    };
  }
};

// One entry to ingest ("knowledge:ingest-entry", "/api/knowledge/entries").
struct KnowledgeEntryIngestRequest {
  std::optional<std::string> space_id;
  std::string kind;
  KnowledgeSourceInput source;
  KnowledgeEntryContentInput content;
  KnowledgeEntryAssetsInput assets;
  KnowledgeIngestOptionsInput options;

  bool operator==(const KnowledgeEntryIngestRequest&) const = default;

  static constexpr std::string_view record_name = "KnowledgeEntryIngestRequest";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeEntryIngestRequest>
  static constexpr auto record_fields() {
    return std::tuple{
        field("spaceId", &Self::space_id), field("kind", &Self::kind),     field("source", &Self::source),
        field("content", &Self::content),  field("assets", &Self::assets), field("options", &Self::options),
    };
  }
};

// One image offered for import into the media library.
struct KnowledgeMediaAssetItemInput {
  std::optional<std::string> title;
  std::string source;
  std::optional<std::string> mime_type;

  bool operator==(const KnowledgeMediaAssetItemInput&) const = default;

  static constexpr std::string_view record_name = "KnowledgeMediaAssetItemInput";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeMediaAssetItemInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("title", &Self::title),
        field("source", &Self::source),
        field("mimeType", &Self::mime_type),
    };
  }
};

// A set of images to add to the media library.
struct KnowledgeMediaAssetIngestRequest {
  std::optional<std::string> space_id;
  KnowledgeSourceInput source;
  std::vector<KnowledgeMediaAssetItemInput> items;

  bool operator==(const KnowledgeMediaAssetIngestRequest&) const = default;

  static constexpr std::string_view record_name = "KnowledgeMediaAssetIngestRequest";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeMediaAssetIngestRequest>
  static constexpr auto record_fields() {
    return std::tuple{
        field("spaceId", &Self::space_id),
        field("source", &Self::source),
        field("items", &Self::items),
    };
  }
};

struct KnowledgeDocumentSourceOptionsInput {
  bool copy_into_workspace = true;
  bool allow_update = true;

  bool operator==(const KnowledgeDocumentSourceOptionsInput&) const = default;

  static constexpr std::string_view record_name = "KnowledgeDocumentSourceOptionsInput";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeDocumentSourceOptionsInput>
  static constexpr auto record_fields() {
    return std::tuple{
        field("copyIntoWorkspace", &Self::copy_into_workspace),
        field("allowUpdate", &Self::allow_update),
    };
  }
};

// A document source to register: a tracked folder, an Obsidian vault, or
// files copied into the workspace.
struct KnowledgeDocumentSourceIngestRequest {
  std::optional<std::string> space_id;
  std::string kind;
  KnowledgeSourceInput source;
  std::optional<std::string> name;
  std::vector<std::string> paths;
  std::optional<std::string> root_path;
  KnowledgeDocumentSourceOptionsInput options;

  bool operator==(const KnowledgeDocumentSourceIngestRequest&) const = default;

  static constexpr std::string_view record_name = "KnowledgeDocumentSourceIngestRequest";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeDocumentSourceIngestRequest>
  static constexpr auto record_fields() {
    return std::tuple{
        field("spaceId", &Self::space_id), field("kind", &Self::kind),   field("source", &Self::source),
        field("name", &Self::name),        field("paths", &Self::paths), field("rootPath", &Self::root_path),
        field("options", &Self::options),
    };
  }
};

// Several capture requests at once; each element keeps its own space.
struct KnowledgeBatchIngestRequest {
  std::vector<KnowledgeEntryIngestRequest> entries;
  std::vector<KnowledgeDocumentSourceIngestRequest> document_sources;
  std::vector<KnowledgeMediaAssetIngestRequest> media_assets;

  bool operator==(const KnowledgeBatchIngestRequest&) const = default;

  static constexpr std::string_view record_name = "KnowledgeBatchIngestRequest";
  static constexpr bool record_defaults = true;
  template <class Self = KnowledgeBatchIngestRequest>
  static constexpr auto record_fields() {
    return std::tuple{
        field("entries", &Self::entries),
        field("documentSources", &Self::document_sources),
        field("mediaAssets", &Self::media_assets),
    };
  }
};

// A Xiaohongshu note in the second version of the import interface: the note
// and its comments travel whole, as free JSON (null when absent).
struct XhsKnowledgeEntryImportV2Request {
  std::optional<std::string> space_id;
  KnowledgeSourceInput source;
  Json note;
  Json comments;
  KnowledgeIngestOptionsInput options;

  bool operator==(const XhsKnowledgeEntryImportV2Request&) const = default;

  static constexpr std::string_view record_name = "XhsKnowledgeEntryImportV2Request";
  static constexpr bool record_defaults = true;
  template <class Self = XhsKnowledgeEntryImportV2Request>
  static constexpr auto record_fields() {
    return std::tuple{
        field("spaceId", &Self::space_id),  field("source", &Self::source),   field("note", &Self::note),
        field("comments", &Self::comments), field("options", &Self::options),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<KnowledgeSourceInput>;
extern template struct Codec<KnowledgeIngestOptionsInput>;
extern template struct Codec<KnowledgeEntryStatsInput>;
extern template struct Codec<KnowledgeEntryContentInput>;
extern template struct Codec<KnowledgeEntryAssetsInput>;
extern template struct Codec<KnowledgeEntryIngestRequest>;
extern template struct Codec<KnowledgeMediaAssetItemInput>;
extern template struct Codec<KnowledgeMediaAssetIngestRequest>;
extern template struct Codec<KnowledgeDocumentSourceOptionsInput>;
extern template struct Codec<KnowledgeDocumentSourceIngestRequest>;
extern template struct Codec<KnowledgeBatchIngestRequest>;
extern template struct Codec<XhsKnowledgeEntryImportV2Request>;

}  // namespace zarvo
