// Skill folder fingerprints and the skills list.
#include "skills/skill_list_view.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <sys/stat.h>

#include "helpers/text_basics.h"
#include "helpers/siphash13.h"
#include "skills/skill_catalog.h"
#include "skills/skill_context.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kWatchedEntriesPerFolder = 256;

// The first readable entries of a folder, in listing order.
std::vector<fs::directory_entry> first_entries(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator() && out.size() < kWatchedEntriesPerFolder; it.increment(ec))
    out.push_back(*it);
  return out;
}

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string lower_hex(uint64_t value) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
  return digits;
}

}  // namespace

std::string skill_folder_watch_fingerprint(const std::optional<fs::path>& workspace_root) {
  std::vector<std::string> paths;
  for (const fs::path& root : existing_skill_roots(workspace_root)) {
    for (const fs::directory_entry& entry : first_entries(root)) {
      if (!is_folder(entry.path())) continue;
      if (is_regular(entry.path() / "SKILL.md")) paths.push_back((entry.path() / "SKILL.md").string());
      for (const char* sub : {"references", "scripts"})
        for (const fs::directory_entry& file : first_entries(entry.path() / sub))
          if (is_regular(file.path())) paths.push_back(file.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  SipHash13 hash;
  for (const std::string& path : paths) {
    hash.write(path);
    hash.write(std::string_view("\xff", 1));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    hash.write_u64_le(static_cast<uint64_t>(info.st_size));
    if (info.st_mtim.tv_sec >= 0) {
      hash.write_u64_le(static_cast<uint64_t>(info.st_mtim.tv_sec));
      hash.write_u32_le(static_cast<uint32_t>(info.st_mtim.tv_nsec));
    }
  }
  return lower_hex(hash.finish());
}

SkillDiscoveryRecord skill_discovery_fingerprint(const std::vector<SkillRuntimeEntry>& entries,
                                                 const std::string& folder_fingerprint) {
  SkillDiscoveryRecord out;
  std::vector<std::string> parts;
  parts.reserve(entries.size());
  for (const SkillRuntimeEntry& entry : entries) parts.push_back(entry.watch_fingerprint);
  out.key = join_texts(parts, ":");
  if (!is_blank(folder_fingerprint)) out.key += ":" + folder_fingerprint;
  out.folder_fingerprint = folder_fingerprint;
  out.skill_count = entries.size();
  return out;
}

bool skill_watch_snapshot_changed(const SkillDiscoveryRecord& before, const SkillDiscoveryRecord& after) {
  return !(before.key == after.key && before.skill_count == after.skill_count &&
           before.folder_fingerprint == after.folder_fingerprint);
}

SkillsListView list_skills_view(const std::vector<SkillRecord>& skills, const std::string& folder_fingerprint,
                                bool include_body) {
  std::vector<SkillRuntimeEntry> entries = build_skill_catalog_snapshot(skills);
  SkillsListView out;
  out.discovery = skill_discovery_fingerprint(entries, folder_fingerprint);
  out.items = skill_listing_entries(skills, entries, out.discovery.key, folder_fingerprint, include_body);
  return out;
}

}  // namespace zarvo
