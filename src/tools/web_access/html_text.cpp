// The HTML-to-text conversion works with regular expressions over the text
// rather than an HTML parser; each pattern is compiled once.
#include "tools/web_access/html_text.h"

#include <re2/re2.h>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::string replace_every(std::string text, const RE2& pattern, std::string_view with) {
  RE2::GlobalReplace(&text, pattern, re2::StringPiece(with.data(), with.size()));
  return text;
}

}  // namespace

std::string strip_html_to_text(std::string_view html) {
  static const RE2 script(R"((?is)<script[^>]*>.*?</script>)");
  static const RE2 style(R"((?is)<style[^>]*>.*?</style>)");
  static const RE2 noscript(R"((?is)<noscript[^>]*>.*?</noscript>)");
  static const RE2 svg(R"((?is)<svg[^>]*>.*?</svg>)");
  static const RE2 block(R"((?i)</?(p|div|section|article|header|footer|main|br|li|h[1-6]|tr|table)[^>]*>)");
  static const RE2 any_tag(R"((?is)<[^>]+>)");
  std::string text(html);
  for (const RE2* element : {&script, &style, &noscript, &svg}) text = replace_every(std::move(text), *element, " ");
  text = replace_every(std::move(text), block, "\n");
  text = replace_every(std::move(text), any_tag, " ");
  return normalize_plain_text(decode_html_entities(text));
}

std::string decode_html_entities(std::string_view text) {
  // "&amp;" goes last, so an ampersand it produces never starts another entity.
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&amp;", "&"},
  };
  std::string out(text);
  for (const auto& [entity, replacement] : kEntities) out = replace_all(out, entity, replacement);
  return out;
}

std::string normalize_plain_text(std::string_view text) {
  static const RE2 blanks(R"([ \t]+)");
  static const RE2 many_breaks(R"(\n{3,})");
  std::string out = replace_all(replace_all(text, "\r\n", "\n"), "\r", "\n");
  out = replace_every(std::move(out), blanks, " ");
  out = replace_every(std::move(out), many_breaks, "\n\n");
  std::string joined;
  joined.reserve(out.size());
  size_t start = 0;
  while (true) {
    const size_t end = out.find('\n', start);
    const std::string_view line = std::string_view(out).substr(start, end == std::string::npos ? end : end - start);
    joined.append(trim_view(line));
    if (end == std::string::npos) break;
    joined.push_back('\n');
    start = end + 1;
  }
  return trim_text(joined);
}

std::optional<std::string> extract_html_title(std::string_view html) {
  static const RE2 title(R"((?is)<title[^>]*>(.*?)</title>)");
  re2::StringPiece inner;
  if (!RE2::PartialMatch(re2::StringPiece(html.data(), html.size()), title, &inner)) return std::nullopt;
  std::string text = normalize_plain_text(decode_html_entities(std::string_view(inner.data(), inner.size())));
  if (text.empty()) return std::nullopt;
  return text;
}

bool looks_like_html(std::string_view content_type, std::string_view body) {
  if (text_ascii_lower(content_type).find("html") != std::string::npos) return true;
  // Only the start matters; lower-casing a short prefix is enough.
  size_t start = 0, len = 0;
  while (start < body.size() && is_space_char_at(body, start, len)) start += len;
  const std::string head = text_ascii_lower(body.substr(start, 16));
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

std::string truncate_text_with_marker(std::string_view text, size_t max_chars) {
  if (text_char_count(text) <= max_chars) return std::string(text);
  return std::string(text_char_prefix(text, max_chars)) + "\n\n[truncated]";
}

}  // namespace zarvo
