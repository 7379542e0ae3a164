// The media library's asset records as the store keeps them: imported or
// generated media files (MediaAssetRecord) and generated covers
// (CoverAssetRecord). `exists` is what the producer saw and is never
// recomputed on reading.
#pragma once

#include <optional>
#include <string>

#include "records/record.h"

namespace zarvo {

struct MediaAssetRecord {
  std::string id;
  std::string source;
  std::optional<std::string> source_domain;
  std::optional<std::string> source_link;
  std::optional<std::string> project_id;
  // The producer's free value binding the asset to a product; held unchecked.
  std::optional<Json> product_binding;
  std::optional<std::string> title;
  std::optional<std::string> prompt;
  std::optional<std::string> provider;
  std::optional<std::string> provider_template;
  std::optional<std::string> model;
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> size;
  std::optional<std::string> quality;
  std::optional<std::string> mime_type;
  std::optional<std::string> content_hash;
  std::optional<std::string> relative_path;
  std::optional<std::string> bound_manuscript_path;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> absolute_path;
  std::optional<std::string> preview_url;
  std::optional<std::string> thumbnail_url;
  bool exists = false;

  bool operator==(const MediaAssetRecord&) const = default;

  static constexpr std::string_view record_name = "MediaAssetRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &MediaAssetRecord::id),
        field("source", &MediaAssetRecord::source),
        field("sourceDomain", &MediaAssetRecord::source_domain),
        field("sourceLink", &MediaAssetRecord::source_link),
        field("projectId", &MediaAssetRecord::project_id),
        field("productBinding", &MediaAssetRecord::product_binding),
        field("title", &MediaAssetRecord::title),
        field("prompt", &MediaAssetRecord::prompt),
        field("provider", &MediaAssetRecord::provider),
        field("providerTemplate", &MediaAssetRecord::provider_template),
        field("model", &MediaAssetRecord::model),
        field("aspectRatio", &MediaAssetRecord::aspect_ratio),
        field("size", &MediaAssetRecord::size),
        field("quality", &MediaAssetRecord::quality),
        field("mimeType", &MediaAssetRecord::mime_type),
        field("contentHash", &MediaAssetRecord::content_hash),
        field("relativePath", &MediaAssetRecord::relative_path),
        field("boundManuscriptPath", &MediaAssetRecord::bound_manuscript_path),
        field("createdAt", &MediaAssetRecord::created_at),
        field("updatedAt", &MediaAssetRecord::updated_at),
        field("absolutePath", &MediaAssetRecord::absolute_path),
        field("previewUrl", &MediaAssetRecord::preview_url),
        field("thumbnailUrl", &MediaAssetRecord::thumbnail_url),
        field("exists", &MediaAssetRecord::exists),
    };
  }
};

// A generated cover image. It has no `createdAt`.
struct CoverAssetRecord {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> template_name;
  std::optional<std::string> prompt;
  std::optional<std::string> provider;
  std::optional<std::string> provider_template;
  std::optional<std::string> model;
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> size;
  std::optional<std::string> quality;
  std::optional<std::string> relative_path;
  std::optional<std::string> preview_url;
  bool exists = false;
  std::string updated_at;

  bool operator==(const CoverAssetRecord&) const = default;

  static constexpr std::string_view record_name = "CoverAssetRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &CoverAssetRecord::id),
        field("title", &CoverAssetRecord::title),
        field("templateName", &CoverAssetRecord::template_name),
        field("prompt", &CoverAssetRecord::prompt),
        field("provider", &CoverAssetRecord::provider),
        field("providerTemplate", &CoverAssetRecord::provider_template),
        field("model", &CoverAssetRecord::model),
        field("aspectRatio", &CoverAssetRecord::aspect_ratio),
        field("size", &CoverAssetRecord::size),
        field("quality", &CoverAssetRecord::quality),
        field("relativePath", &CoverAssetRecord::relative_path),
        field("previewUrl", &CoverAssetRecord::preview_url),
        field("exists", &CoverAssetRecord::exists),
        field("updatedAt", &CoverAssetRecord::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<MediaAssetRecord>;
extern template struct Codec<CoverAssetRecord>;

}  // namespace zarvo
