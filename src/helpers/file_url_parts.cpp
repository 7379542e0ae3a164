// Parsing "file:" URLs by the file-scheme states of the WHATWG URL rules.
#include "helpers/file_url_parts.h"

#include <vector>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_drive_letter(std::string_view s) { return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':'; }

bool is_single_dot(std::string_view s) { return s == "." || text_ascii_lower(s) == "%2e"; }

bool is_double_dot(std::string_view s) {
  std::string lower = text_ascii_lower(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// The path percent-encode set: C0 controls, space, '"', '#', '<', '>', '?',
// '`', '{', '}' and every byte above '~'.
std::string encode_path_segment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    bool encode =
        c <= 0x20 || c > 0x7E || std::string_view("\"#<>?`{}").find(static_cast<char>(c)) != std::string_view::npos;
    if (encode) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// A domain host: percent-decoded, ASCII lower case, no forbidden code point.
std::optional<std::string> parse_host(std::string_view raw) {
  if (raw.size() >= 2 && raw.front() == '[' && raw.back() == ']') return std::string(raw);
  std::string host = text_ascii_lower(percent_decode(raw));
  if (host.empty() || !is_valid_utf8(host)) return std::nullopt;
  for (unsigned char c : host)
    if (c <= 0x20 || c == 0x7F ||
        std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos)
      return std::nullopt;
  if (host == "localhost") return std::string();
  return host;
}

std::string serialize_path(std::string_view raw) {
  std::vector<std::string> segments;
  size_t start = 0;
  while (true) {
    size_t slash = raw.find('/', start);
    bool last = slash == std::string_view::npos;
    std::string_view segment = raw.substr(start, last ? std::string_view::npos : slash - start);
    if (is_double_dot(segment)) {
      bool keeps_drive = segments.size() == 1 && is_normalized_drive_letter(segments[0]);
      if (!segments.empty() && !keeps_drive) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      std::string part(segment);
      if (segments.empty() && is_windows_drive_letter(part)) part[1] = ':';
      segments.push_back(encode_path_segment(part));
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& segment : segments) out += "/" + segment;
  return out.empty() ? "/" : out;
}

}  // namespace

std::optional<FileUrlParts> parse_file_url(std::string_view text) {
  if (text.size() < 5 || text_ascii_lower(text.substr(0, 5)) != "file:") return std::nullopt;
  std::string rest;
  for (char c : text.substr(5))
    if (c != '\t' && c != '\n' && c != '\r') rest.push_back(c == '\\' ? '/' : c);
  size_t end = rest.find_first_of("?#");
  if (end != std::string::npos) rest.resize(end);

  FileUrlParts parts;
  std::string_view path = rest;
  if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    std::string_view after = std::string_view(rest).substr(2);
    size_t slash = after.find('/');
    std::string_view buffer = after.substr(0, slash);
    if (is_windows_drive_letter(buffer)) {
      path = after;  // "file://C:/x" is the path "/C:/x"
    } else {
      if (!buffer.empty()) {
        auto host = parse_host(buffer);
        if (!host) return std::nullopt;
        parts.host = std::move(*host);
      }
      path = slash == std::string_view::npos ? std::string_view() : after.substr(slash);
    }
  }
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  parts.path = serialize_path(path);
  return parts;
}

}  // namespace zarvo
