// Sections from the elements of a parsing service's answer.
#include "document_parse/parser_elements.h"

#include "document_parse/text_forms.h"

namespace zarvo {
namespace {

std::optional<std::string> string_member(const Json& e, const char* key) {
  auto it = e.find(key);
  if (it != e.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

std::optional<int64_t> integer_page(const Json& e) {
  auto it = e.find("page");
  if (it == e.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    uint64_t v = it->get<uint64_t>();
    if (v > uint64_t(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return std::nullopt;
}

// Language, origin and confidence, shared by blocks and pages.
ParsedSection common_fields(const Json& e, std::string text, const std::string& label, bool flag) {
  ParsedSection s;
  s.strategy = label;
  s.fallback_used = flag;
  auto language = string_member(e, "language");
  s.language = language ? language : detect_text_language(text);
  s.content_origin = string_member(e, "contentOrigin").value_or("native");
  auto confidence = e.find("ocrConfidence");
  if (confidence == e.end()) confidence = e.find("confidence");
  if (confidence != e.end() && confidence->is_number()) s.ocr_confidence = confidence->get<double>();
  s.text = std::move(text);
  return s;
}

}  // namespace

std::optional<ParsedSection> block_from_parser_element(const Json& element, const std::string& label, bool flag) {
  auto text = json_block_text(element);
  if (!text) return std::nullopt;
  ParsedSection s = common_fields(element, std::move(*text), label, flag);
  if (element.contains("blockType")) s.block_type = string_member(element, "blockType").value_or("document-block");
  else s.block_type = string_member(element, "type").value_or("document-block");
  auto path = element.find("sectionPath");
  if (path != element.end() && path->is_array())
    for (const auto& p : *path)
      if (p.is_string()) s.section_path.push_back(p.get<std::string>());
  if (s.section_path.empty()) s.section_path = {label};
  s.page = integer_page(element);
  s.attachment_path = string_member(element, "attachmentPath");
  return s;
}

std::optional<ParsedSection> page_block_from_parser_element(size_t index, const Json& element, const std::string& label,
                                                            bool flag) {
  auto text = json_block_text(element);
  if (!text) return std::nullopt;
  ParsedSection s = common_fields(element, std::move(*text), label, flag);
  s.block_type = "page";
  s.section_path = {"page", std::to_string(index + 1)};
  s.page = integer_page(element).value_or(static_cast<int64_t>(index + 1));
  return s;
}

}  // namespace zarvo
