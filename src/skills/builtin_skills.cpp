// Reading built-in skill folders.
#include "skills/builtin_skills.h"

#include <algorithm>
#include <set>

#include "core/atomic_file.h"
#include "helpers/text_paths.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Splits "---\nkey: value\n---\nbody" into its front-matter lines and body.
void split_front_matter(const std::string& text, std::vector<std::string>& lines, std::string& body) {
  body = text;
  if (!text.starts_with("---\n") && text != "---") return;
  size_t end = text.find("\n---", 3);
  if (end == std::string::npos) return;
  size_t after = text.find('\n', end + 1);
  std::string head = text.substr(4, end > 4 ? end - 4 + 1 : 0);
  size_t start = 0;
  while (start < head.size()) {
    size_t nl = head.find('\n', start);
    if (nl == std::string::npos) nl = head.size();
    lines.push_back(head.substr(start, nl - start));
    start = nl + 1;
  }
  body = after == std::string::npos ? std::string() : text.substr(after + 1);
}

std::string unquote(std::string value) {
  if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
    return value.substr(1, value.size() - 2);
  return value;
}

std::optional<std::string> front_matter_value(const std::vector<std::string>& lines,
                                              std::initializer_list<std::string_view> keys) {
  for (const auto& line : lines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = trim_text(line.substr(0, colon));
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    std::string value = unquote(trim_text(line.substr(colon + 1)));
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

std::string body_description(const std::string& body) {
  std::vector<std::string> taken;
  bool heading_skipped = false;
  size_t start = 0;
  while (start <= body.size()) {
    size_t nl = body.find('\n', start);
    if (nl == std::string::npos) nl = body.size();
    std::string line = trim_text(body.substr(start, nl - start));
    start = nl + 1;
    if (line.empty()) {
      if (!taken.empty()) break;
      if (nl >= body.size()) break;
      continue;
    }
    if (!heading_skipped && line.starts_with("#")) {
      heading_skipped = true;
    } else {
      taken.push_back(line);
    }
    if (nl >= body.size()) break;
  }
  std::string out;
  for (const auto& t : taken) {
    if (!out.empty()) out.push_back(' ');
    out += t;
  }
  return out;
}

void sort_by_lower_name(std::vector<SkillRecord>& skills) {
  std::stable_sort(skills.begin(), skills.end(), [](const SkillRecord& a, const SkillRecord& b) {
    return text_ascii_lower(a.name) < text_ascii_lower(b.name);
  });
}

}  // namespace

bool is_withheld_builtin_skill(std::string_view name) {
  static const std::set<std::string> withheld = {"dbs-xhs-title", "zarvo-image-director", "zarvo-video-director",
                                                 "richpost-theme-editor", "richpost-layout-designer"};
  return withheld.count(text_ascii_lower(trim_text(name))) > 0;
}

std::vector<SkillRecord> scan_skill_folder(const fs::path& root, const std::string& scope, bool builtin) {
  std::vector<SkillRecord> out;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return out;
  for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code st;
    if (!fs::is_directory(it->path(), st)) continue;
    fs::path file = it->path() / "SKILL.md";
    if (!fs::is_regular_file(file, st)) continue;
    auto raw = read_file_text(file);
    if (!raw.ok() || !is_valid_utf8(*raw)) continue;
    std::string text = normalize_line_ends(*raw);
    std::string folder = trim_text(utf8_lossy(it->path().filename().string()));
    if (folder.empty()) continue;
    std::vector<std::string> lines;
    std::string body;
    split_front_matter(text, lines, body);
    SkillRecord skill;
    skill.name = front_matter_value(lines, {"name"}).value_or(folder);
    std::string description =
        front_matter_value(lines, {"description", "short-description", "short_description"})
            .value_or(body_description(trim_text(body)));
    skill.description = description.empty() ? "Skill" : description;
    skill.location = "skills://" + path_to_slug(skill.name);
    skill.body = text;
    skill.source_scope = scope;
    skill.is_builtin = builtin;
    skill.disabled = false;
    out.push_back(std::move(skill));
  }
  sort_by_lower_name(out);
  return out;
}

std::vector<SkillRecord> load_builtin_skills_from(const std::vector<fs::path>& folders) {
  std::vector<SkillRecord> out;
  std::set<std::string> seen;
  for (const auto& folder : folders) {
    for (auto& skill : scan_skill_folder(folder, "builtin", true)) {
      if (is_withheld_builtin_skill(skill.name)) continue;
      if (!seen.insert(text_ascii_lower(skill.name)).second) continue;
      out.push_back(std::move(skill));
    }
  }
  sort_by_lower_name(out);
  return out;
}

std::vector<SkillRecord> load_builtin_skills() { return load_builtin_skills_from(locate_builtin_skills_dir()); }

}  // namespace zarvo
