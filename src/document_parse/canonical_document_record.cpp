// Readers, writers and summaries of the canonical document records.
#include "document_parse/canonical_document_record.h"

namespace zarvo {

template struct Codec<ParserInfo>;
template struct Codec<CanonicalBlock>;
template struct Codec<CanonicalAttachment>;
template struct Codec<CanonicalDocument>;

Result<std::string> serialize_canonical_document(const CanonicalDocument& document) {
  std::string out;
  Codec<CanonicalDocument>::write_compact(out, document);
  return out;
}

Result<CanonicalDocument> parse_canonical_document(std::string_view text) {
  return read_record_text<CanonicalDocument>(text);
}

std::string summarize_content_origin(const std::vector<CanonicalBlock>& blocks) {
  bool native = false, ocr = false, visual = false;
  for (const auto& block : blocks) {
    if (block.content_origin == "native") native = true;
    else if (block.content_origin == "ocr") ocr = true;
    else if (block.content_origin == "visual_llm") visual = true;
  }
  if (int(native) + int(ocr) + int(visual) > 1) return "mixed";
  if (visual) return "visual_llm";
  if (ocr) return "ocr";
  return "native";
}

std::optional<double> average_ocr_confidence(const std::vector<CanonicalBlock>& blocks) {
  double sum = 0;
  size_t count = 0;
  for (const auto& block : blocks) {
    if (!block.ocr_confidence) continue;
    sum += *block.ocr_confidence;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count);
}

std::vector<const Json*> select_manifest_pages(const std::vector<Json>& pages, std::optional<int64_t> page) {
  std::vector<const Json*> out;
  for (const auto& value : pages) {
    if (!page) {
      out.push_back(&value);
      continue;
    }
    if (!value.is_object()) continue;
    auto source = value.find("source");
    if (source == value.end() || !source->is_object()) continue;
    auto number = source->find("pageNumber");
    if (number == source->end()) continue;
    // Only an integer matches: 2.0, "2" and numbers past the signed range do not.
    if (number->is_number_integer() && !number->is_number_unsigned() && number->get<int64_t>() == *page)
      out.push_back(&value);
    else if (number->is_number_unsigned() && number->get<uint64_t>() <= uint64_t(INT64_MAX) &&
             static_cast<int64_t>(number->get<uint64_t>()) == *page)
      out.push_back(&value);
  }
  return out;
}

}  // namespace zarvo
