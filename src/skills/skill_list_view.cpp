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

// The first entries of a held folder, in listing order, links as links.
std::vector<FolderEntry> first_entries(const HeldFolder& folder) {
  auto entries = folder.entries();
  if (!entries.ok()) return {};
  if (entries->size() > kWatchedEntriesPerFolder) entries->resize(kWatchedEntriesPerFolder);
  return std::move(*entries);
}

// A watched file: its path (for the order and the digest) and its status as
// it lies in its folder, never through a link.
struct WatchedFile {
  std::string path;
  struct stat info {};
};

std::string lower_hex(uint64_t value) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
  return digits;
}

}  // namespace

std::string skill_folder_watch_fingerprint(const std::optional<fs::path>& workspace_root) {
  std::vector<WatchedFile> files;
  for (const HeldSkillRoot& root : held_skill_roots(workspace_root)) {
    for (const FolderEntry& entry : first_entries(root.folder)) {
      if (!S_ISDIR(entry.info.st_mode)) continue;
      auto skill = root.folder.folder(entry.name);
      if (!skill.ok()) continue;
      const fs::path shown = root.folder.path() / entry.name;
      if (auto file = skill->entry("SKILL.md"); file && S_ISREG(file->st_mode))
        files.push_back({(shown / "SKILL.md").string(), *file});
      for (const char* sub : {"references", "scripts"}) {
        auto inner = skill->folder(sub);
        if (!inner.ok()) continue;
        for (const FolderEntry& file : first_entries(*inner))
          if (S_ISREG(file.info.st_mode)) files.push_back({(shown / sub / file.name).string(), file.info});
      }
    }
  }
  std::sort(files.begin(), files.end(), [](const WatchedFile& a, const WatchedFile& b) { return a.path < b.path; });
  files.erase(std::unique(files.begin(), files.end(),
                          [](const WatchedFile& a, const WatchedFile& b) { return a.path == b.path; }),
              files.end());
  SipHash13 hash;
  for (const WatchedFile& file : files) {
    hash.write(file.path);
    hash.write(std::string_view("\xff", 1));
    const struct stat& info = file.info;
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
