// CanonicalDocument and its member records: the parser-independent form of
// one source file (identity, text blocks, parser, attachments, legal facts
// and, for images and PDF pages, the visual manifest), kept as compact JSON
// in the catalog database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_parse/legal_metadata_record.h"
#include "records/record.h"

namespace zarvo {

// The current canonical parser identity; the parse cache matches exactly it.
inline constexpr std::string_view kCanonicalParserName = "zarvo-canonical";
inline constexpr std::string_view kCanonicalParserVersion = "stage8-v2";

struct ParserInfo {
  std::string parser_name;
  std::string parser_version;
  std::string strategy;
  bool fallback_used = false;

  bool operator==(const ParserInfo&) const = default;

  static constexpr std::string_view record_name = "ParserInfo";
  template <class Self = ParserInfo>
  static constexpr auto record_fields() {
    return std::tuple{
        field("parserName", &Self::parser_name),
        field("parserVersion", &Self::parser_version),
        field("strategy", &Self::strategy),
        field("fallbackUsed", &Self::fallback_used),
    };
  }
};

struct CanonicalBlock {
  std::string block_type;
  std::vector<std::string> section_path;
  std::optional<int64_t> page;
  int64_t line_start = 0;
  int64_t line_end = 0;
  std::string text;
  std::optional<std::string> language;
  std::string content_origin;
  std::optional<double> ocr_confidence;

  bool operator==(const CanonicalBlock&) const = default;

  static constexpr std::string_view record_name = "CanonicalBlock";
  template <class Self = CanonicalBlock>
  static constexpr auto record_fields() {
    return std::tuple{
        field("blockType", &Self::block_type),
        field("sectionPath", &Self::section_path),
        field("page", &Self::page),
        field("lineStart", &Self::line_start),
        field("lineEnd", &Self::line_end),
        field("text", &Self::text),
        field("language", &Self::language),
        field("contentOrigin", &Self::content_origin),
        field("ocrConfidence", &Self::ocr_confidence),
    };
  }
};

struct CanonicalAttachment {
  std::string attachment_path;
  std::string source_type;
  std::optional<std::string> title;

  bool operator==(const CanonicalAttachment&) const = default;

  static constexpr std::string_view record_name = "CanonicalAttachment";
  template <class Self = CanonicalAttachment>
  static constexpr auto record_fields() {
    return std::tuple{
        field("attachmentPath", &Self::attachment_path),
        field("sourceType", &Self::source_type),
        field("title", &Self::title),
    };
  }
};

struct CanonicalDocument {
  std::string document_id;
  std::string source_id;
  std::string absolute_path;
  std::string relative_path;
  std::string source_type;
  std::optional<std::string> title;
  std::optional<std::string> language;
  std::string content_origin;
  std::optional<double> ocr_average_confidence;
  LegalMetadata legal_metadata;
  ParserInfo parser_info;
  std::vector<CanonicalBlock> blocks;
  std::vector<CanonicalAttachment> attachments;
  // Null reads as absent; left out of the text when absent.
  std::optional<Json> visual_manifest;

  bool operator==(const CanonicalDocument&) const = default;

  static constexpr std::string_view record_name = "CanonicalDocument";
  template <class Self = CanonicalDocument>
  static constexpr auto record_fields() {
    return std::tuple{
        field("documentId", &Self::document_id),
        field("sourceId", &Self::source_id),
        field("absolutePath", &Self::absolute_path),
        field("relativePath", &Self::relative_path),
        field("sourceType", &Self::source_type),
        field("title", &Self::title),
        field("language", &Self::language),
        field("contentOrigin", &Self::content_origin),
        field("ocrAverageConfidence", &Self::ocr_average_confidence),
        field("legalMetadata", &Self::legal_metadata, kDefault),
        field("parserInfo", &Self::parser_info),
        field("blocks", &Self::blocks),
        field("attachments", &Self::attachments),
        field("visualManifest", &Self::visual_manifest, kOmitUnset),
    };
  }
};

extern template struct Codec<ParserInfo>;
extern template struct Codec<CanonicalBlock>;
extern template struct Codec<CanonicalAttachment>;
extern template struct Codec<CanonicalDocument>;

// Compact JSON in declared field order; `visualManifest` left out when absent.
Result<std::string> serialize_canonical_document(const CanonicalDocument& document);
// Reads the stored JSON text (object or positional form, camelCase keys only).
Result<CanonicalDocument> parse_canonical_document(std::string_view text);

// The document's origin from its blocks: "mixed" when more than one of
// "native", "ocr" and "visual_llm" occurs, else the one that occurs
// ("native" when none does).
std::string summarize_content_origin(const std::vector<CanonicalBlock>& blocks);
// Mean of the blocks' OCR confidences; none when no block has one.
std::optional<double> average_ocr_confidence(const std::vector<CanonicalBlock>& blocks);

// The manifest pages whose "source"."pageNumber" is the integer `page`
// (every page without one), by reference and in order.
std::vector<const Json*> select_manifest_pages(const std::vector<Json>& pages, std::optional<int64_t> page);

}  // namespace zarvo
