// Reading built-in skill folders.
#include "skills/builtin_skills.h"

#include "skills/skill_files_fingerprint.h"

#include <algorithm>
#include <set>

#include <sys/stat.h>

#include "core/atomic_file.h"
#include "helpers/path_containment.h"
#include "helpers/text_paths.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "skills/skill_document.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

void sort_skills_by_lower_name(std::vector<SkillRecord>& skills) {
  std::stable_sort(skills.begin(), skills.end(), [](const SkillRecord& a, const SkillRecord& b) {
    return text_ascii_lower(a.name) < text_ascii_lower(b.name);
  });
}

bool is_withheld_builtin_skill(std::string_view name) {
  static const std::set<std::string> withheld = {"dbs-xhs-title", "zarvo-image-director", "zarvo-video-director",
                                                 "richpost-theme-editor", "richpost-layout-designer"};
  return withheld.count(text_ascii_lower(trim_text(name))) > 0;
}

std::string scanned_skill_name(std::string_view text, const fs::path& folder) {
  std::string normal = normalize_skill_line_ends(std::string(text));
  return front_matter_value(normal, {"name"}).value_or(trim_text(utf8_lossy(folder.filename().string())));
}

namespace {

// The skill in the held folder `held`, or why it is not read; none when the
// folder holds no "SKILL.md".
Result<std::optional<ScannedSkillFolder>> read_skill_folder(const HeldFolder& held, const std::string& name,
                                                            const std::string& scope, bool builtin) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> raw, held.read_file("SKILL.md", kMaxSkillFileBytes));
  if (!raw) return std::optional<ScannedSkillFolder>();
  if (!is_valid_utf8(*raw)) return Error{"不是 UTF-8 文本: " + held.shown("SKILL.md").string()};
  std::string text = normalize_skill_line_ends(*raw);
  std::string folder = trim_text(utf8_lossy(name));
  if (folder.empty()) return std::optional<ScannedSkillFolder>();
  SkillRecord skill;
  skill.name = scanned_skill_name(text, fs::path(name));
  std::string description = front_matter_value(text, {"description", "short-description", "short_description"})
                                .value_or(body_description(parse_skill_document(text).body));
  skill.description = description.empty() ? "Skill" : description;
  skill.location = "skills://" + path_to_slug(skill.name);
  skill.body = text;
  skill.source_scope = scope;
  skill.is_builtin = builtin;
  skill.disabled = false;
  if (!builtin) skill.files_fingerprint = skill_files_fingerprint(held);
  return std::optional<ScannedSkillFolder>(ScannedSkillFolder{std::move(skill), std::move(folder)});
}

// The folder a link in the root leads to, held, when it may be followed.
Result<HeldFolder> follow_skill_link(const HeldFolder& root, const std::string& name,
                                     const std::vector<fs::path>& kept_from) {
  for (const fs::path& kept : kept_from)
    if (!kept.empty() && real_path_lies_within(root.path(), kept))
      return Error{"「" + utf8_lossy(root.shown(name).string()) +
                   "」是一个链接，它所在的文件夹是助手的命令可以写的地方，应用不跟随它"};
  ZARVO_TRY_ASSIGN(TrustedFolderLink judged, judge_folder_link(root.fd(), root.path(), name, kept_from));
  ZARVO_TRY_ASSIGN(OwnedFd opened, open_trusted_folder_link(root.fd(), root.path(), name, judged, kept_from));
  return HeldFolder::adopt(std::move(opened), root.shown(name));
}

}  // namespace

SkillRootScan scan_skill_root(const HeldFolder& root, const std::string& scope,
                              const std::optional<std::vector<fs::path>>& links_kept_from) {
  SkillRootScan out;
  auto entries = root.entries();
  if (!entries.ok()) return out;
  for (const FolderEntry& entry : *entries) {
    const std::string folder = trim_text(utf8_lossy(entry.name));
    auto leave_out = [&](std::string reason) { out.left_out.push_back({folder, scope, std::move(reason)}); };
    Result<HeldFolder> held = Error{""};
    if (S_ISDIR(entry.info.st_mode)) {
      held = root.folder(entry.name);
    } else if (S_ISLNK(entry.info.st_mode) && links_kept_from) {
      // A link of the person's in their own root, to a folder of theirs.
      held = follow_skill_link(root, entry.name, *links_kept_from);
      if (!held.ok()) {
        leave_out(held.error());
        continue;
      }
    } else {
      // A link in place of a skill's folder leads to a folder the agent's
      // commands chose: it is no skill of this root.
      continue;
    }
    if (!held.ok()) continue;
    auto read = read_skill_folder(*held, entry.name, scope, false);
    if (!read.ok()) leave_out(read.error());
    else if (*read) out.found.push_back(std::move(**read));
  }
  std::stable_sort(out.found.begin(), out.found.end(), [](const ScannedSkillFolder& a, const ScannedSkillFolder& b) {
    return text_ascii_lower(a.skill.name) < text_ascii_lower(b.skill.name);
  });
  return out;
}

std::vector<ScannedSkillFolder> scan_skill_folder_entries(const HeldFolder& root, const std::string& scope,
                                                          bool builtin) {
  std::vector<ScannedSkillFolder> out;
  auto entries = root.entries();
  if (!entries.ok()) return out;
  for (const FolderEntry& entry : *entries) {
    // A link in place of a skill's folder or of its SKILL.md leads to a
    // folder the agent's commands chose: it is no skill of this root.
    if (!S_ISDIR(entry.info.st_mode)) continue;
    auto held = root.folder(entry.name);
    if (!held.ok()) continue;
    auto read = read_skill_folder(*held, entry.name, scope, builtin);
    if (read.ok() && *read) out.push_back(std::move(**read));
  }
  std::stable_sort(out.begin(), out.end(), [](const ScannedSkillFolder& a, const ScannedSkillFolder& b) {
    return text_ascii_lower(a.skill.name) < text_ascii_lower(b.skill.name);
  });
  return out;
}

std::vector<ScannedSkillFolder> scan_skill_folder_entries(const fs::path& root, const std::string& scope,
                                                          bool builtin) {
  // A missing root has no real path; one that is no folder is not held.
  std::error_code ec;
  const fs::path real = fs::canonical(root, ec);
  if (ec) return {};
  auto held = HeldFolder::open_real(real);
  if (!held.ok()) return {};
  return scan_skill_folder_entries(*held, scope, builtin);
}

std::vector<SkillRecord> scan_skill_folder(const fs::path& root, const std::string& scope, bool builtin) {
  std::vector<SkillRecord> out;
  for (ScannedSkillFolder& entry : scan_skill_folder_entries(root, scope, builtin))
    out.push_back(std::move(entry.skill));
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
  sort_skills_by_lower_name(out);
  return out;
}

std::vector<SkillRecord> load_builtin_skills() { return load_builtin_skills_from(locate_builtin_skills_dir()); }

}  // namespace zarvo
