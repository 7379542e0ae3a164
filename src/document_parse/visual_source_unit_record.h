// VisualSourceUnit: one image file or one rendered PDF page that the vision
// model describes, with its identity, hashes and pixel size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record.h"

namespace zarvo {

struct VisualSourceUnit {
  std::string unit_id;
  std::string unit_kind;
  std::string document_id;
  std::string source_document_id;
  std::string source_id;
  std::string relative_path;
  std::string absolute_path;
  std::string mime_type;
  std::string content_hash;
  std::optional<std::string> rendered_image_hash;
  std::optional<uint64_t> page_number;
  std::optional<uint64_t> page_count;
  std::optional<uint32_t> width;
  std::optional<uint32_t> height;

  bool operator==(const VisualSourceUnit&) const = default;

  static constexpr std::string_view record_name = "VisualSourceUnit";
  template <class Self = VisualSourceUnit>
  static constexpr auto record_fields() {
    return std::tuple{
        field("unitId", &Self::unit_id),
        field("unitKind", &Self::unit_kind),
        field("documentId", &Self::document_id),
        field("sourceDocumentId", &Self::source_document_id),
        field("sourceId", &Self::source_id),
        field("relativePath", &Self::relative_path),
        field("absolutePath", &Self::absolute_path),
        field("mimeType", &Self::mime_type),
        field("contentHash", &Self::content_hash),
        field("renderedImageHash", &Self::rendered_image_hash),
        field("pageNumber", &Self::page_number),
        field("pageCount", &Self::page_count),
        field("width", &Self::width),
        field("height", &Self::height),
    };
  }
};

extern template struct Codec<VisualSourceUnit>;

}  // namespace zarvo
