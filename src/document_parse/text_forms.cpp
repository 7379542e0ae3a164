// Shared text functions of the document parsers.
#include "document_parse/text_forms.h"

#include "core/atomic_file.h"
#include "core/utf8.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::optional<std::string> detect_text_language(std::string_view text) {
  size_t ideographs = 0, letters = 0;
  for (size_t pos = 0; pos < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {  // ASCII needs no decoding
      if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) ++letters;
      ++pos;
      continue;
    }
    char32_t cp = 0;
    size_t len = utf8_decode_at(text, pos, cp);
    if (len == 0) len = 1;
    if (cp >= 0x4E00 && cp <= 0x9FFF) ++ideographs;
    else if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) ++letters;
    pos += len;
  }
  if (ideographs == 0 && letters == 0) return std::nullopt;
  if (ideographs < 4 || letters < 12) return ideographs >= letters ? "zh" : "en";
  return "multilingual";
}

std::string strip_markup_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inside = false;
  for (char c : text) {
    // "<" and ">" are ASCII, so a byte walk keeps every other character whole.
    if (c == '<') {
      inside = true;
    } else if (c == '>') {
      out.push_back(' ');
      inside = false;
    } else if (!inside) {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> file_extension_text(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

std::string mime_type_of_path(const std::filesystem::path& path) {
  auto ext = file_extension_text(path);
  if (!ext) return "application/octet-stream";
  std::string e = text_ascii_lower(*ext);
  if (e == "md" || e == "markdown" || e == "txt") return "text/plain";
  if (e == "htm" || e == "html") return "text/html";
  if (e == "csv") return "text/csv";
  if (e == "pdf") return "application/pdf";
  if (e == "eml") return "message/rfc822";
  if (e == "zip") return "application/zip";
  if (e == "png") return "image/png";
  if (e == "jpg" || e == "jpeg") return "image/jpeg";
  if (e == "tif" || e == "tiff") return "image/tiff";
  if (e == "webp") return "image/webp";
  if (e == "docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  if (e == "pptx") return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  if (e == "xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  return "application/octet-stream";
}

std::optional<std::string> json_block_text(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"text", "content", "markdown", "body"}) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

ParsedSection text_section(std::string text, std::string strategy, std::string block_type,
                           std::vector<std::string> section_path, std::optional<int64_t> page) {
  ParsedSection s;
  s.page = page;
  s.strategy = std::move(strategy);
  s.block_type = std::move(block_type);
  s.section_path = std::move(section_path);
  s.language = detect_text_language(text);
  s.text = std::move(text);
  return s;
}

SectionsResult parse_text_file(const std::filesystem::path& path, const std::string& strategy,
                               const std::vector<std::string>& section_path) {
  ZARVO_TRY_ASSIGN(auto bytes, read_file_text(path));
  if (!is_valid_utf8(bytes)) return std::optional<std::vector<ParsedSection>>{};
  std::vector<ParsedSection> sections;
  sections.push_back(text_section(std::move(bytes), strategy, strategy, section_path, 1));
  return std::optional(std::move(sections));
}

SectionsResult parse_delimited_text_file(const DocumentFile& file) {
  return parse_text_file(file.read, file_extension_text(file.shown).value_or("csv"), {"sheet", "Sheet1"});
}

}  // namespace zarvo
