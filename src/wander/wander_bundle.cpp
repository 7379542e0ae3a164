// Wander material texts.
#include "wander/wander_bundle.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "file_refs/opened_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "json/json_parse.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Files a card's excerpt is read from are read only this far.
constexpr uint64_t kExcerptReadBytes = 4u << 20;

std::optional<std::string> text_member(const Json& v, const char* key) {
  const Json* m = find_member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

Json meta_of(const Json& card) {
  const Json* meta = find_member(card, "meta");
  return meta && meta->is_object() ? *meta : Json::object();
}

// The material reference: in the card's meta, else beside it.
Json material_ref_of(const Json& card, const Json& meta) {
  if (const Json* ref = find_member(meta, "materialRef"); ref && ref->is_object()) return *ref;
  if (const Json* ref = find_member(card, "materialRef"); ref && ref->is_object()) return *ref;
  return Json();
}

bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string file_label(const fs::path& p) {
  std::string name = p.filename().string();
  return name.empty() || !is_valid_utf8(name) ? "file" : name;
}

// The text of the file `p` leads to, opened beneath one of `bases` (real
// paths) and read from what was opened: a link swapped in for it since it
// was looked at leads no further than those folders. Only the first
// `max_bytes` of a larger file are read; none for invalid UTF-8.
std::optional<std::string> read_utf8_beneath(const fs::path& p, const std::vector<fs::path>& bases,
                                             uint64_t max_bytes) {
  auto opened = open_file_beneath(p, bases);
  if (!opened.ok() || !*opened) return std::nullopt;
  std::string text(static_cast<size_t>(std::min<uint64_t>((*opened)->size, max_bytes)), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read((*opened)->file.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  // A large file: its first part, cut where a character ends.
  if ((*opened)->size > max_bytes) text = std::string(text_byte_prefix(text, text.size()));
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// The compacted text of the file `path` leads to, read as
// `read_utf8_beneath` reads it; none for a blank one.
std::optional<std::string> text_excerpt_beneath(const fs::path& path, const std::vector<fs::path>& bases,
                                                size_t limit) {
  auto text = read_utf8_beneath(path, bases, kExcerptReadBytes);
  if (!text) return std::nullopt;
  std::string compact = compact_text_lines(*text, limit);
  if (is_blank(compact)) return std::nullopt;
  return compact;
}

std::optional<fs::path> find_material_content_file(const fs::path& folder, std::initializer_list<const char*> names,
                                                   std::initializer_list<const char*> stems) {
  for (const char* name : names)
    if (is_regular(folder / name) && has_text_file_extension(folder / name)) return folder / name;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  std::vector<fs::path> candidates;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    std::string name = p.filename().string();
    if (!is_regular(p) || !has_text_file_extension(p) || !is_valid_utf8(name)) continue;
    std::string lower = text_ascii_lower(name);
    for (const char* stem : stems)
      if (lower.find(stem) != std::string::npos) {
        candidates.push_back(p);
        break;
      }
  }
  if (candidates.empty()) return std::nullopt;
  std::sort(candidates.begin(), candidates.end());
  return candidates.front();
}

std::optional<std::string> visual_excerpt_line(const Json& block, size_t i) {
  auto text = text_member(block, "text");
  if (!text) return std::nullopt;
  std::string compact = compact_text_lines(*text, 420);
  if (is_blank(compact)) return std::nullopt;
  std::string path = text_member(block, "path").value_or("");
  path = is_blank(path) ? "image" : trim_text(path);
  std::string line = "  [" + std::to_string(i) + "] " + path;
  if (const Json* page = find_member(block, "page"); page && page->is_number_integer())
    line += " page=" +
            (page->is_number_unsigned() ? std::to_string(page->get<uint64_t>()) : std::to_string(page->get<int64_t>()));
  if (auto id = text_member(block, "blockId"); id && !is_blank(*id)) line += " blockId=" + trim_text(*id);
  return line + ": " + compact;
}

// Whether the real path of `path` lies inside one of `bases` (real paths).
bool lies_inside(const std::vector<fs::path>& bases, const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return false;
  for (const fs::path& base : bases) {
    if (base.empty()) continue;
    auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    if (b == base.end()) return true;
  }
  return false;
}

}  // namespace

std::string compact_text_lines(const std::string& text, size_t limit) {
  std::string unified = replace_all(replace_all(text, "\r\n", "\n"), "\r", "\n");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= unified.size()) {
    size_t end = unified.find('\n', start);
    if (end == std::string::npos) end = unified.size();
    std::string line = trim_text(std::string_view(unified).substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return truncate_with_ellipsis(join_texts(lines, "\n"), limit);
}

bool has_text_file_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  ext = text_ascii_lower(ext.substr(1));
  for (const char* known : {"md", "txt", "htm", "srt", "vtt", "json", "html", "markdown"})
    if (ext == known) return true;
  return false;
}

std::string wander_item_digest(const Json& card, size_t n) {
  std::string content = text_member(card, "content").value_or("");
  return "Item " + std::to_string(n) + ":\nTitle: " + text_member(card, "title").value_or("Untitled") +
         "\nType: " + text_member(card, "type").value_or("note") +
         "\nContent Summary: " + std::string(text_char_prefix(content, 500)) + "...";
}

std::string wander_material_reference(const Json& card, size_t n) {
  Json meta = meta_of(card);
  Json ref = material_ref_of(card, meta);
  std::string path;
  if (text_member(meta, "sourceType") == std::string("document")) {
    if (auto folder = text_member(ref, "folderPath")) path = *folder;
    else path = text_member(meta, "filePath").value_or("");
  } else if (auto ws = text_member(ref, "workspacePath"); ws && !is_blank(*ws)) {
    path = *ws;
  } else if (auto folder = text_member(ref, "folderPath")) {
    path = *folder;
  } else {
    path = text_member(meta, "folderPath").value_or("");
  }
  return "素材 " + std::to_string(n) + " | 标题: " + text_member(card, "title").value_or("Untitled") +
         "\n- 仅在 bundle 不足时再补读\n- workspace 路径: " + trim_text(path);
}

std::string wander_material_entry(const Json& card, size_t n, const std::vector<fs::path>& allowed_roots) {
  std::vector<fs::path> base_real;
  for (const fs::path& root : allowed_roots) {
    std::error_code base_ec;
    fs::path real = fs::canonical(root, base_ec);
    if (!base_ec) base_real.push_back(std::move(real));
  }
  std::vector<std::string> lines;
  Json meta = meta_of(card);
  std::string title = trim_text(text_member(card, "title").value_or("Untitled"));
  std::string type = trim_text(text_member(card, "type").value_or("note"));
  std::string source_type = trim_text(text_member(meta, "sourceType").value_or(""));
  lines.push_back("素材 " + std::to_string(n) + " | 标题: " + title);
  lines.push_back("- 类型: " + type);
  lines.push_back("- sourceType: " + source_type);
  std::string summary = compact_text_lines(text_member(card, "content").value_or(""), 260);
  if (!summary.empty()) lines.push_back("- 现有摘要: " + summary);
  if (const Json* blocks = find_member(meta, "wanderVisualBlocks"); blocks && blocks->is_array() && !blocks->empty()) {
    std::vector<std::string> excerpts;
    for (size_t i = 0; i < blocks->size() && i < 6; ++i)
      if (auto line = visual_excerpt_line((*blocks)[i], i + 1)) excerpts.push_back(*line);
    if (!excerpts.empty()) {
      lines.push_back("- 图片文字摘录:");
      for (auto& e : excerpts) lines.push_back(std::move(e));
    }
  }
  std::optional<std::string> root_text;
  Json ref = material_ref_of(card, meta);
  if (auto v = text_member(ref, "folderPath")) root_text = v;
  else if (auto f = text_member(meta, "folderPath")) root_text = f;
  else if (auto p = text_member(meta, "filePath")) root_text = p;
  if (!root_text || !find_member(card, "meta") || !find_member(card, "meta")->is_object()) {
    lines.push_back("- 宿主预读: 未定位到素材根路径。");
    return join_texts(lines, "\n");
  }
  fs::path root(*root_text);
  std::error_code ec;
  auto status = fs::status(root, ec);
  if (ec || status.type() == fs::file_type::not_found || !lies_inside(base_real, root)) {
    lines.push_back("- 宿主预读: 素材路径不存在 (" + utf8_lossy(*root_text) + ")");
    return join_texts(lines, "\n");
  }
  if (fs::is_regular_file(status)) {
    if (auto excerpt = text_excerpt_beneath(root, base_real, 700)) {
      lines.push_back("- 预读正文(" + file_label(root) + "):");
      lines.push_back(*excerpt);
    }
    return join_texts(lines, "\n");
  }
  std::optional<Json> meta_json;
  if (auto text = read_utf8_beneath(root / "meta.json", base_real, kExcerptReadBytes))
    if (auto parsed = parse_bounded_json(*text); parsed.ok()) meta_json = std::move(*parsed);
  if (meta_json) {
    std::vector<std::string> meta_lines;
    for (const char* key : {"title", "author", "content", "description", "summary", "excerpt", "transcript"})
      if (auto v = text_member(*meta_json, key); v && !is_blank(*v))
        meta_lines.push_back(std::string(key) + ": " + compact_text_lines(trim_text(*v), 260));
    if (const Json* stats = find_member(*meta_json, "stats"); stats && !stats->is_null())
      meta_lines.push_back("stats: " + replace_all(truncate_with_ellipsis(json_compact_text(*stats), 120), "\n", " "));
    if (!meta_lines.empty()) {
      lines.push_back("- 预读 meta.json:");
      lines.push_back(truncate_with_ellipsis(join_texts(meta_lines, "\n"), 900));
    }
  }
  std::optional<fs::path> content;
  bool document = source_type == "document";
  bool video = !document && (type == "video" || source_type == "xhs-video" || source_type == "youtube");
  if (document) {
    if (auto rel = text_member(meta, "relativePath"); rel && is_regular(root / replace_all(*rel, "\\", "/")))
      content = root / replace_all(*rel, "\\", "/");
    if (!content)
      content = find_material_content_file(root, {"content.md", "README.md", "index.md"},
                                           {"content", "article", "note", "body", "readme"});
  } else if (video) {
    if (meta_json)
      if (auto t = text_member(*meta_json, "transcriptFile"); t && is_regular(root / *t)) content = root / *t;
    if (!content)
      content = find_material_content_file(root, {"transcript.txt", "subtitle.txt", "content.md"},
                                           {"transcript", "subtitle", "caption", "content", "description"});
  } else {
    content = find_material_content_file(root, {"content.md", "content.txt", "note.md"},
                                         {"content", "article", "body", "note", "description"});
  }
  if (content)
    if (auto excerpt = text_excerpt_beneath(*content, base_real, 1200)) {
      lines.push_back("- 预读正文(" + file_label(*content) + "):");
      lines.push_back(*excerpt);
    }
  return join_texts(lines, "\n");
}

std::string wander_items_text(const std::vector<Json>& cards) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < cards.size(); ++i) parts.push_back(wander_item_digest(cards[i], i + 1));
  return join_texts(parts, "\n\n");
}

std::string build_wander_material_bundle(const std::vector<Json>& cards, const std::vector<fs::path>& allowed_roots) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < cards.size(); ++i) parts.push_back(wander_material_entry(cards[i], i + 1, allowed_roots));
  return join_texts(parts, "\n\n");
}

std::string build_wander_material_references(const std::vector<Json>& cards) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < cards.size(); ++i) parts.push_back(wander_material_reference(cards[i], i + 1));
  return join_texts(parts, "\n\n");
}

}  // namespace zarvo
