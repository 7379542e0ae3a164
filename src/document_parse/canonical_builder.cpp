// The canonical document builder and the calls of the parsing services.
#include "document_parse/canonical_builder.h"

#include <algorithm>

#include "core/atomic_file.h"
#include "core/error_output.h"
#include "document_parse/legal_metadata.h"
#include "document_parse/parse_dispatch.h"
#include "document_parse/parser_elements.h"
#include "document_parse/text_forms.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/curl_json.h"
#include "logging/redaction.h"
#include "logging/redaction_registry.h"

namespace zarvo {
namespace {

bool is_visual_source_type(std::string_view type) {
  for (std::string_view t : {"jpeg", "tiff", "heic", "webp", "png", "jpg", "tif", "bmp", "pdf"})
    if (type == t) return true;
  return false;
}

// One pass over a line: where it ends without trailing white space, how
// many characters that keeps, and whether nothing else is left (blank).
struct LineFacts {
  size_t end = 0;
  size_t chars = 0;
};

LineFacts scan_line(std::string_view line) {
  LineFacts facts;
  size_t chars = 0;
  for (size_t pos = 0; pos < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[pos]);
    if (c < 0x80) {
      ++pos;
      ++chars;
      if (c != ' ' && (c < 9 || c > 13)) facts = {pos, chars};
      continue;
    }
    size_t len = 0;
    if (is_space_char_at(line, pos, len) && len > 0) {
      pos += len;
      ++chars;
      continue;
    }
    pos += text_char_length_at(line, pos);
    ++chars;
    facts = {pos, chars};
  }
  return facts;
}

struct Provider {
  const char* name;
  const std::optional<std::string>* endpoint;
  bool fallback_used;
};

bool has_http_scheme(std::string_view url) {
  std::string lower = text_ascii_lower(url.substr(0, 8));
  return starts_with(lower, "http://") || starts_with(lower, "https://");
}

void write_parser_failure(const std::string& provider, const std::string& error) {
  write_error_line(redact_text("[Zarvo document parser] " + provider + " failed: " + error, 4000));
}

std::optional<std::vector<ParsedSection>> external_service_sections(const DocumentFile& file,
                                                                    const std::string& source_type,
                                                                    const DocumentParserSettings& settings) {
  const Provider providers[] = {
      {"docling", &settings.docling_endpoint, false},
      {"tika", &settings.tika_endpoint, true},
      {"unstructured", &settings.unstructured_endpoint, true},
  };
  std::optional<std::string> key;
  if (settings.api_key && !is_blank(*settings.api_key)) {
    key = trim_text(*settings.api_key);
    register_secret_value(*key);
  }
  for (const auto& provider : providers) {
    if (!*provider.endpoint || is_blank(**provider.endpoint)) continue;
    std::string endpoint = trim_text(**provider.endpoint);
    auto bytes = read_file_text(file.read);
    if (!bytes.ok()) {
      write_parser_failure(provider.name, bytes.error());
      continue;
    }
    if (!has_http_scheme(endpoint)) {
      write_parser_failure(provider.name, "unsupported endpoint scheme");
      continue;
    }
    std::string file_name = file.shown.filename().string();
    if (file_name.empty() || !is_valid_utf8(file_name)) file_name = "document";
    // The members' byte order is the order the services expect.
    Json body = {{"dataBase64", encode_base64(bytes.value())},
                 {"fileName", file_name},
                 {"mimeType", mime_type_of_path(file.shown)},
                 {"provider", provider.name},
                 {"sourceType", source_type}};
    CurlJsonRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.bearer_key = key;
    request.body = std::move(body);
    request.timeout_seconds = std::clamp<uint64_t>(settings.timeout_seconds, 10, 300);
    request.max_reply_bytes = kParserReplyLimit;
    request.refresh_on_401 = true;
    request.transport_retry = true;
    auto reply = curl_json_request(request);
    if (!reply.ok()) {
      write_parser_failure(provider.name, reply.error());
      continue;
    }
    auto sections = sections_from_parser_answer(reply.value().body, provider.name, provider.fallback_used);
    if (!sections.empty()) return sections;
  }
  return std::nullopt;
}

}  // namespace

std::string relative_path_text(const std::filesystem::path& root, const std::filesystem::path& file) {
  auto r = root.begin(), f = file.begin();
  bool below = !root.empty();
  for (; r != root.end(); ++r, ++f) {
    if (r->empty()) break;  // a trailing separator of the root
    if (f == file.end() || *r != *f) {
      below = false;
      break;
    }
  }
  std::filesystem::path rel;
  if (below)
    for (; f != file.end(); ++f) rel /= *f;
  std::string text = utf8_lossy(below ? rel.string() : file.string());
  return replace_all(text, "\\", "/");
}

std::vector<ParsedSection> sections_from_parser_answer(const Json& answer, const std::string& provider,
                                                       bool fallback_used) {
  std::vector<ParsedSection> out;
  if (!answer.is_object()) return out;
  auto blocks = answer.find("blocks");
  if (blocks != answer.end() && blocks->is_array()) {
    for (const auto& e : *blocks)
      if (auto s = block_from_parser_element(e, provider, fallback_used)) out.push_back(std::move(*s));
    if (!out.empty()) return out;
  }
  auto pages = answer.find("pages");
  if (pages != answer.end() && pages->is_array()) {
    for (size_t i = 0; i < pages->size(); ++i)
      if (auto s = page_block_from_parser_element(i, (*pages)[i], provider, fallback_used))
        out.push_back(std::move(*s));
    if (!out.empty()) return out;
  }
  auto text = json_block_text(answer);
  if (text && !is_blank(*text)) {
    auto s = text_section(std::move(*text), provider, "document", {provider}, 1);
    s.fallback_used = fallback_used;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<CanonicalBlock> cut_section_into_blocks(const ParsedSection& section) {
  std::vector<CanonicalBlock> out;
  std::vector<std::string_view> chunk;
  size_t chunk_size = 0;
  int64_t chunk_start = 0, chunk_end = 0;
  auto close = [&] {
    if (chunk.empty()) return;
    CanonicalBlock b;
    b.block_type = section.block_type;
    b.section_path = section.section_path;
    b.page = section.page;
    b.line_start = chunk_start;
    b.line_end = chunk_end;
    std::string text;
    for (size_t i = 0; i < chunk.size(); ++i) {
      if (i) text.push_back('\n');
      text += chunk[i];
    }
    b.text = std::move(text);
    b.language = section.language;
    b.content_origin = section.content_origin;
    b.ocr_confidence = section.ocr_confidence;
    out.push_back(std::move(b));
    chunk.clear();
    chunk_size = 0;
  };
  std::string_view rest = section.text;
  int64_t number = 0;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view raw = nl == std::string_view::npos ? rest : rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    ++number;
    const LineFacts facts = scan_line(raw);
    if (facts.end == 0) {  // blank
      close();
      continue;
    }
    std::string_view line = raw.substr(0, facts.end);
    const size_t chars = facts.chars;
    if (!chunk.empty() && (chunk.size() > 23 || chunk_size + chars > 1598)) close();
    if (chunk.empty()) chunk_start = number;
    chunk.push_back(line);
    chunk_size += chars + 1;
    chunk_end = number;
  }
  close();
  return out;
}

std::optional<std::string> document_language_of_blocks(const std::vector<CanonicalBlock>& blocks) {
  size_t zh = 0, en = 0;
  for (const auto& b : blocks) {
    if (!b.language) continue;
    if (*b.language == "zh" || *b.language == "multilingual") ++zh;
    if (*b.language == "en" || *b.language == "multilingual") ++en;
  }
  if (zh == 0 && en == 0) return std::nullopt;
  if (zh > 0 && en > 0 && (zh > en ? zh - en : en - zh) <= 1) return "multilingual";
  return en > zh ? "en" : "zh";
}

Result<std::optional<CanonicalDocument>> build_canonical_document(
    const std::string& source_id, const std::filesystem::path& root, const std::filesystem::path& file,
    const OpenedFile& opened, const VisualIndexSettings& visual_settings, const DocumentParserSettings& parser_settings,
    PdfTextLayer* text_layer) {
  DocumentFile read{file, opened_file_name(opened)};
  read.text_layer = text_layer;
  CanonicalDocument doc;
  doc.source_type = text_ascii_lower(file_extension_text(file).value_or(""));
  doc.relative_path = relative_path_text(root, file);
  doc.absolute_path = file.string();
  std::string stem = file.stem().string();
  if (is_valid_utf8(stem)) doc.title = stem;

  std::optional<std::vector<ParsedSection>> sections;
  if (!is_visual_source_type(doc.source_type))
    sections = external_service_sections(read, doc.source_type, parser_settings);
  if (!sections) {
    ZARVO_TRY_ASSIGN(auto output,
                     parse_document_by_type(source_id, doc.relative_path, read, doc.source_type, visual_settings));
    if (!output.sections) return std::optional<CanonicalDocument>{};
    sections = std::move(output.sections);
    doc.visual_manifest = std::move(output.visual_manifest);
  }

  std::string strategy;
  bool fallback = false;
  // Each section's text goes once it is cut, so the file's text is held
  // once (in its blocks), not twice.
  for (auto& section : *sections) {
    strategy = section.strategy;
    fallback = fallback || section.fallback_used;
    if (section.attachment_path) {
      CanonicalAttachment a;
      a.attachment_path = *section.attachment_path;
      a.source_type = section.block_type;
      if (!section.section_path.empty()) a.title = section.section_path.back();
      doc.attachments.push_back(std::move(a));
    }
    auto blocks = cut_section_into_blocks(section);
    std::string().swap(section.text);
    for (auto& b : blocks) doc.blocks.push_back(std::move(b));
  }
  if (doc.blocks.empty()) return std::optional<CanonicalDocument>{};

  doc.language = document_language_of_blocks(doc.blocks);
  doc.content_origin = summarize_content_origin(doc.blocks);
  doc.ocr_average_confidence = average_ocr_confidence(doc.blocks);
  // The first twelve blocks, of which the legal facts read only the first
  // 4,000 characters: at most 16,000 bytes are copied.
  constexpr size_t kHeadBytes = 4000 * 4;
  std::string head;
  for (size_t i = 0; i < doc.blocks.size() && i < 12 && head.size() < kHeadBytes; ++i) {
    if (i) head.push_back('\n');
    head.append(doc.blocks[i].text, 0, kHeadBytes - std::min(head.size(), kHeadBytes));
  }
  doc.legal_metadata = extract_legal_metadata(doc.title, doc.relative_path, doc.source_type, head);
  doc.document_id = source_id + ":" + doc.relative_path;
  doc.source_id = source_id;
  doc.parser_info = {std::string(kCanonicalParserName), std::string(kCanonicalParserVersion), strategy, fallback};
  return std::optional(std::move(doc));
}

}  // namespace zarvo
