// Text and path utilities.
#include "helpers/text_paths.h"

#include <vector>

#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "json/json_reader.h"

namespace zarvo {

namespace {

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string crlf_to_lf(std::string_view text) { return replace_all(text, "\r\n", "\n"); }

}  // namespace

std::optional<Json> parse_json_value(std::string_view text) {
  // The system's own reader over UTF-8 text: only the four JSON white-space
  // bytes around the value (a byte-order mark is none), nothing after it, and
  // at most the reader's budget of nested arrays and objects, so that a value
  // read here can be written to any stored file and read back, and a deep
  // text never exhausts the stack of the code that copies the value.
  if (!is_valid_utf8(text)) return std::nullopt;
  JsonReader reader(text);
  auto value = reader.read_value();
  if (!value.ok() || !reader.expect_end().ok()) return std::nullopt;
  return std::move(value).value();
}

std::string escape_html(std::string_view text) {
  std::string out = replace_all(text, "&", "&amp;");
  out = replace_all(out, "<", "&lt;");
  out = replace_all(out, ">", "&gt;");
  out = replace_all(out, "\"", "&quot;");
  return replace_all(out, "'", "&#39;");
}

std::string backslashes_to_slashes(std::string_view path) { return replace_all(path, "\\", "/"); }

std::string without_md_suffixes(std::string_view path) {
  while (ends_with(path, ".md")) path.remove_suffix(3);
  return std::string(path);
}

std::string to_forward_slashes(std::string_view path) {
  std::string unified = replace_all(path, "\\", "/");
  std::string out;
  for (std::string_view part : split(unified, '/')) {
    if (part.empty() || part == ".") continue;
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  return out;
}

std::string join_relative_paths(std::string_view left, std::string_view right) {
  std::string l = to_forward_slashes(left), r = to_forward_slashes(right);
  if (l.empty()) return r;
  if (r.empty()) return l;
  return l + "/" + r;
}

std::string path_to_slug(std::string_view path) {
  std::string normal = to_forward_slashes(path);
  if (normal.empty()) return "root";
  for (char& c : normal)
    if (c == '/' || c == '.') c = '-';
  return normal;
}

std::string sanitize_file_name(std::string_view text, size_t room) {
  std::string slug = path_to_slug(text);
  std::string out;
  bool in_run = false;
  for (std::string_view rest = slug; !rest.empty();) {
    std::string_view ch = text_char_prefix(rest, 1);
    rest.remove_prefix(ch.size());
    unsigned char c0 = static_cast<unsigned char>(ch[0]);
    bool forbidden = false;
    if (ch.size() == 1) {
      forbidden = std::string_view("\"*:<>?\\|-").find(ch[0]) != std::string_view::npos || c0 < 0x20 || c0 == 0x7F;
    } else if (ch.size() == 2 && c0 == 0xC2) {
      unsigned char c1 = static_cast<unsigned char>(ch[1]);
      forbidden = c1 >= 0x80 && c1 <= 0x9F;  // U+0080..U+009F
    }
    if (forbidden) {
      if (!in_run) out.push_back('-');
      in_run = true;
    } else {
      out.append(ch);
      in_run = false;
    }
  }
  size_t start = out.find_first_not_of(" -.");
  if (start == std::string::npos) return "root";
  size_t end = out.find_last_not_of(" -.");
  out = out.substr(start, end - start + 1);
  static const char* reserved[] = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                   "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                   "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  std::string lower = text_ascii_lower(out);
  for (const char* name : reserved)
    if (lower == name) {
      out = "item-" + out;
      break;
    }
  // 120 characters of three bytes each would pass Linux's 255 bytes per
  // name, so the bytes are cut too (with room for what the caller adds).
  const size_t bytes = room < kMaxFileNameBytes ? kMaxFileNameBytes - room : 0;
  std::string cut(text_byte_prefix(text_char_prefix(out, 120), bytes));
  return cut.empty() ? "root" : cut;
}

std::optional<std::string> file_url_from_path(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::string out = "file://";
  for (std::string_view part : split(path.substr(1), '/')) {
    out.push_back('/');
    // Keep the characters a URL path allows; encode the rest.
    for (unsigned char c : part) {
      bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
      if (keep) {
        out.push_back(static_cast<char>(c));
      } else {
        out += percent_encode(std::string(1, static_cast<char>(c)));
      }
    }
  }
  return out;
}

std::string path_to_file_url(std::string_view path) {
  if (auto url = file_url_from_path(path)) return *url;
  std::string t = replace_all(trim_view(path), "\\", "/");
  if (t.size() >= 2 && t[1] == ':') return "file:///" + t;
  if (starts_with(t, "//")) return "file:" + t;
  return "file://" + t;
}

std::string file_title_or_untitled(std::string_view path) {
  std::string normal = replace_all(path, "\\", "/");
  std::string_view name = normal;
  size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "Untitled";
  size_t dot = name.rfind('.');
  std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  if (stem.empty() || !is_valid_utf8(stem)) return "Untitled";
  return std::string(stem);
}

std::string path_file_stem_text(std::string_view path) {
  std::string_view name = path;
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || !is_valid_utf8(name)) return "";
  if (name == "..") return std::string(name);
  const size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string format_list_or_placeholder(const std::vector<std::string>& items, std::string_view placeholder) {
  if (items.empty()) return "- " + std::string(placeholder) + "\n";
  std::string out;
  for (const std::string& item : items) out += "- " + item + "\n";
  return out;
}

std::string ensure_markdown_file_name(std::string_view name) {
  std::string normal = to_forward_slashes(name);
  if (normal.empty()) return "Untitled.md";
  if (ends_with(normal, ".md")) return normal;
  return normal + ".md";
}

std::optional<Json> extract_json_from_text(std::string_view text) {
  std::string_view trimmed = trim_view(text);
  if (trimmed.empty()) return std::nullopt;
  if (auto whole = parse_json_value(trimmed)) return whole;
  size_t fence = trimmed.find("```");
  if (fence != std::string_view::npos) {
    std::string_view after = trimmed.substr(fence + 3);
    if (after.size() >= 4 && (starts_with(after, "json") || starts_with(after, "JSON"))) after.remove_prefix(4);
    while (!after.empty() && after.front() == '\n') after.remove_prefix(1);
    size_t close = after.find("```");
    if (close != std::string_view::npos) {
      if (auto fenced = parse_json_value(trim_view(after.substr(0, close)))) return fenced;
    }
  }
  size_t open = trimmed.find('{');
  size_t last = trimmed.rfind('}');
  if (open != std::string_view::npos && last != std::string_view::npos && open < last)
    return parse_json_value(trimmed.substr(open, last - open + 1));
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> parse_front_matter(std::string_view text) {
  std::string_view lead = text;
  while (!lead.empty() && (lead.front() == ' ' || lead.front() == '\t' || lead.front() == '\n' || lead.front() == '\r'))
    lead.remove_prefix(1);
  if (!starts_with(lead, "---\n") && !starts_with(lead, "---\r\n")) return std::nullopt;
  std::string normal = crlf_to_lf(text);
  if (!starts_with(normal, "---\n")) return std::nullopt;
  std::vector<std::string_view> lines = split(normal, '\n');
  if (!lines.empty() && lines.back().empty() && ends_with(normal, "\n")) lines.pop_back();
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view t = trim_view(lines[i]);
    if (t != "---" && t != "...") continue;
    std::string block;
    for (size_t k = 0; k <= i; ++k) {
      if (k) block.push_back('\n');
      block.append(lines[k]);
    }
    std::string body;
    for (size_t k = i + 1; k < lines.size(); ++k) {
      if (k > i + 1) body.push_back('\n');
      body.append(lines[k]);
    }
    size_t first = body.find_first_not_of('\n');
    body = first == std::string::npos ? std::string() : body.substr(first);
    return std::make_pair(std::move(block), std::move(body));
  }
  return std::nullopt;
}

std::optional<std::string> front_matter_block(std::string_view text) {
  if (auto parsed = parse_front_matter(text)) return parsed->first;
  return std::nullopt;
}

std::string markdown_body(std::string_view text) {
  if (auto parsed = parse_front_matter(text)) return parsed->second;
  return crlf_to_lf(text);
}

std::string join_front_matter(std::string_view body, const std::optional<std::string>& block) {
  std::string b = crlf_to_lf(body);
  if (!block) return b;
  std::string head = crlf_to_lf(*block);
  while (!head.empty() && head.back() == '\n') head.pop_back();
  size_t first = b.find_first_not_of('\n');
  if (first == std::string::npos) return head + "\n";
  return head + "\n\n" + b.substr(first);
}

}  // namespace zarvo
