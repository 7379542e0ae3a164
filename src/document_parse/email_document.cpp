// The e-mail line reader.
#include "document_parse/email_document.h"

#include "core/atomic_file.h"
#include "document_parse/text_forms.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

using Sections = std::optional<std::vector<ParsedSection>>;

std::string_view trim_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

SectionsResult eml_sections(std::string_view raw) {
  if (!is_valid_utf8(raw)) return Sections{};
  std::string text = replace_all(raw, "\r\n", "\n");
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(rest);
      break;
    }
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  size_t split = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (is_blank(lines[i])) {
      split = i;
      break;
    }
  std::vector<std::string> attachments;
  std::optional<std::string> subject;
  for (size_t i = 0; i < split; ++i) {
    if (auto name = header_field_value(lines[i], "filename=")) attachments.push_back(*name);
    if (!subject) subject = header_field_value(lines[i], "Subject:");
  }
  std::string body;
  for (size_t i = split + 1; i < lines.size(); ++i) {
    body += lines[i];
    body += '\n';
  }
  if (body.find('<') != std::string::npos && body.find('>') != std::string::npos) body = strip_markup_tags(body);
  if (is_blank(body)) return Sections{};

  std::vector<ParsedSection> sections;
  auto body_section =
      text_section(std::move(body), "eml-basic", "email-body", {subject.value_or("Email"), "body"}, std::nullopt);
  sections.push_back(std::move(body_section));
  for (const auto& name : attachments) {
    ParsedSection s;
    s.strategy = "eml-basic";
    s.block_type = "email-attachment";
    s.section_path = {"attachment", name};
    s.text = "Attachment: " + name;
    s.attachment_path = name;
    sections.push_back(std::move(s));
  }
  return Sections{std::move(sections)};
}

}  // namespace

std::optional<std::string> header_field_value(std::string_view line, std::string_view key) {
  std::string_view value;
  if (starts_with(line, key)) {
    value = line.substr(key.size());
  } else {
    size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    value = line.substr(at + key.size());
    size_t semi = value.find(';');
    if (semi != std::string_view::npos) value = value.substr(0, semi);
  }
  return std::string(trim_quotes(trim_view(value)));
}

SectionsResult parse_eml_file(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(auto bytes, read_file_text(path));
  return eml_sections(bytes);
}

SectionsResult parse_eml_bytes(const std::string&, std::string_view bytes) {
  // Parsed in memory: a file in the shared temporary folder could be a link
  // planted by another user, and same-named entries would share it.
  return eml_sections(bytes);
}

}  // namespace zarvo
