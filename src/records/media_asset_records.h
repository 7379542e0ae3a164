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
  template <class Self = MediaAssetRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("source", &Self::source),
        field("sourceDomain", &Self::source_domain),
        field("sourceLink", &Self::source_link),
        field("projectId", &Self::project_id),
        field("productBinding", &Self::product_binding),
        field("title", &Self::title),
        field("prompt", &Self::prompt),
        field("provider", &Self::provider),
        field("providerTemplate", &Self::provider_template),
        field("model", &Self::model),
        field("aspectRatio", &Self::aspect_ratio),
        field("size", &Self::size),
        field("quality", &Self::quality),
        field("mimeType", &Self::mime_type),
        field("contentHash", &Self::content_hash),
        field("relativePath", &Self::relative_path),
        field("boundManuscriptPath", &Self::bound_manuscript_path),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("absolutePath", &Self::absolute_path),
        field("previewUrl", &Self::preview_url),
        field("thumbnailUrl", &Self::thumbnail_url),
        field("exists", &Self::exists),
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
  template <class Self = CoverAssetRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("title", &Self::title),
        field("templateName", &Self::template_name),
        field("prompt", &Self::prompt),
        field("provider", &Self::provider),
        field("providerTemplate", &Self::provider_template),
        field("model", &Self::model),
        field("aspectRatio", &Self::aspect_ratio),
        field("size", &Self::size),
        field("quality", &Self::quality),
        field("relativePath", &Self::relative_path),
        field("previewUrl", &Self::preview_url),
        field("exists", &Self::exists),
        field("updatedAt", &Self::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<MediaAssetRecord>;
extern template struct Codec<CoverAssetRecord>;

}  // namespace zarvo
