// The duplicate search of the note import, with or without the run's index.
#include "knowledge/knowledge_note_duplicates.h"

#include <sys/stat.h>

#include <array>
#include <system_error>
#include <vector>

#include "app_state/store_access.h"
#include "helpers/folder_files.h"
#include "helpers/text_basics.h"
#include "knowledge/knowledge_folder_guard.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "knowledge/knowledge_note_import.h"
#include "knowledge/knowledge_refresh.h"
#include "records/knowledge_records.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kLookedUpKeys{"dedupeKey", "externalId", "sourceUrl"};

// The platform folders a kind's duplicates are looked for in, in order: its
// own, and for Zhihu and WeChat kinds the "redbook" folder that older
// captures still use.
std::vector<std::string> lookup_folders(std::string_view kind) {
  std::vector<std::string> folders{std::string(note_platform_folder(kind))};
  if (kind == "zhihu-answer" || kind == "zhihu-article" || kind == "wechat-article") folders.emplace_back("redbook");
  return folders;
}

// The name a hit on the note folder `entry` answers.
std::optional<std::string> hit_name(const fs::path& entry, const std::optional<Json>& meta) {
  if (auto name = sanitized_name(entry_name_text(entry.filename()))) return name;
  return sanitized_name(meta ? meta_text_field(*meta, "id").value_or("") : "");
}

// Calls `each(entry name, meta.json)` for every note folder of the platform
// folder `name` (links and files left out), in the order the folder lists
// them: the platform folder made and opened beneath the held knowledge
// folder, each meta.json read beneath it, no link followed.
template <class Each>
Status for_each_note_folder(const HeldFolder& knowledge, const std::string& name, Each&& each) {
  ZARVO_TRY_ASSIGN(HeldFolder platform, make_knowledge_folder(knowledge, name));
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, platform.entries());
  for (const FolderEntry& entry : entries) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    if (each(entry.name, read_json_beneath(platform, fs::path(entry.name) / "meta.json"))) break;
  }
  return Status{};
}

// The first note folder (in listing order) whose meta.json holds `value`
// under `key`.
Result<std::optional<std::string>> scan_for_meta_field(const HeldFolder& knowledge, std::string_view kind,
                                                       std::string_view key, const std::string& wanted) {
  for (const std::string& name : lookup_folders(kind)) {
    std::optional<std::optional<std::string>> hit;
    ZARVO_TRY_STATUS(
        for_each_note_folder(knowledge, name, [&](const std::string& entry, const std::optional<Json>& meta) {
          if (!meta || meta_text_field(*meta, key) != wanted) return false;
          hit = hit_name(fs::path(entry), meta);
          return true;
        }));
    if (hit) return *hit;
  }
  return std::optional<std::string>{};
}

void add_keys(NoteFolderKeys& keys, const std::string& entry, const Json& meta) {
  auto& held = keys.keys_of[entry];
  for (std::string_view key : kLookedUpKeys)
    if (auto value = meta_text_field(meta, key)) {
      std::pair<std::string, std::string> pair{std::string(key), std::move(*value)};
      keys.folders_of[pair].insert(entry);
      held.insert(std::move(pair));
    }
}

void drop_keys(NoteFolderKeys& keys, const std::string& entry) {
  auto held = keys.keys_of.find(entry);
  if (held == keys.keys_of.end()) return;
  for (const auto& pair : held->second) {
    auto folders = keys.folders_of.find(pair);
    if (folders == keys.folders_of.end()) continue;
    folders->second.erase(entry);
    if (folders->second.empty()) keys.folders_of.erase(folders);
  }
  keys.keys_of.erase(held);
}

// The keys of one platform folder, read on the run's first look into it.
Result<NoteFolderKeys*> folder_keys(NoteKeyIndex& index, const HeldFolder& knowledge, const std::string& name) {
  if (auto known = index.by_platform_folder.find(name); known != index.by_platform_folder.end()) return &known->second;
  NoteFolderKeys keys;
  ZARVO_TRY_STATUS(
      for_each_note_folder(knowledge, name, [&](const std::string& entry, const std::optional<Json>& meta) {
        if (!meta) return false;
        add_keys(keys, entry, *meta);
        keys.answer_of[entry] = hit_name(fs::path(entry), meta);
        return false;
      }));
  return &index.by_platform_folder.emplace(name, std::move(keys)).first->second;
}

Result<std::optional<std::string>> find_note_by_meta_field(const HeldFolder& knowledge, std::string_view kind,
                                                           std::string_view key, std::string_view value,
                                                           NoteKeyIndex* index) {
  std::string wanted = trim_text(value);
  if (wanted.empty()) return std::optional<std::string>{};
  if (!index) return scan_for_meta_field(knowledge, kind, key, wanted);
  for (const std::string& name : lookup_folders(kind)) {
    ZARVO_TRY_ASSIGN(NoteFolderKeys * keys, folder_keys(*index, knowledge, name));
    auto found = keys->folders_of.find({std::string(key), wanted});
    if (found == keys->folders_of.end() || found->second.empty()) continue;
    // Several folders hold it: the first the folder lists answers, as a look
    // without the index finds it.
    if (found->second.size() > 1) return scan_for_meta_field(knowledge, kind, key, wanted);
    return keys->answer_of[*found->second.begin()];
  }
  return std::optional<std::string>{};
}

Result<std::optional<std::string>> find_note_by_source_url(AppState& state, const std::string& url,
                                                           NoteKeyIndex* index) {
  if (index && !index->store_loaded) {
    (void)reload_knowledge_records(state);
    index->store_loaded = true;
  }
  if (index && index->written_urls.contains(url)) {
    ZARVO_TRY_STATUS(reload_knowledge_from_disk(state));
    index->written_urls.clear();
  }
  return with_store(state, [&](const AppStore& store) -> std::optional<std::string> {
    for (const KnowledgeNoteRecord& note : store_list<KnowledgeNoteRecord>(store))
      if (note.source_url && *note.source_url == url) return note_folder_name(note.id, note.folder_path);
    return std::nullopt;
  });
}

// Every text a stored note's source URL may be read from, as written and
// trimmed.
void remember_source_urls(NoteKeyIndex& index, const Json& meta) {
  if (!meta.is_object()) return;
  for (const char* key : {"sourceUrl", "source_url", "sourceLink", "source_link", "source", "url"})
    if (auto it = meta.find(key); it != meta.end() && it->is_string()) {
      index.written_urls.insert(it->get<std::string>());
      index.written_urls.insert(trim_text(it->get_ref<const std::string&>()));
    }
}

}  // namespace

std::optional<std::string> meta_text_field(const Json& meta, std::string_view key) {
  if (!meta.is_object()) return std::nullopt;
  auto it = meta.find(key);
  if (it == meta.end() || !it->is_string()) return std::nullopt;
  return trimmed_non_blank(it->get<std::string>());
}

Result<std::optional<DuplicateHit>> find_duplicate_note(AppState& state, const HeldFolder& knowledge,
                                                        const KnowledgeEntryIngestRequest& request,
                                                        std::string_view kind, NoteKeyIndex* index) {
  auto hit = [](std::optional<std::string> id, const char* by) -> std::optional<DuplicateHit> {
    if (!id) return std::nullopt;
    return DuplicateHit{std::move(*id), by};
  };
  if (auto key = trimmed_non_blank(request.options.dedupe_key)) {
    ZARVO_TRY_ASSIGN(auto found, find_note_by_meta_field(knowledge, kind, "dedupeKey", *key, index));
    if (found) return hit(found, "dedupeKey");
  }
  if (auto external = trimmed_non_blank(request.source.external_id)) {
    ZARVO_TRY_ASSIGN(auto found, find_note_by_meta_field(knowledge, kind, "externalId", *external, index));
    if (found) return hit(found, "externalId");
  }
  if (auto url = entry_source_url(request)) {
    ZARVO_TRY_ASSIGN(auto stored, find_note_by_source_url(state, *url, index));
    if (stored) return hit(stored, "sourceUrl:store");
    ZARVO_TRY_ASSIGN(auto found, find_note_by_meta_field(knowledge, kind, "sourceUrl", *url, index));
    if (found) return hit(found, "sourceUrl:meta");
  }
  return std::optional<DuplicateHit>{};
}

void note_meta_written(NoteKeyIndex& index, std::string_view platform_folder, const std::string& entry_name,
                       const std::optional<Json>& previous, const Json& meta) {
  remember_source_urls(index, meta);
  if (previous) remember_source_urls(index, *previous);
  auto keys = index.by_platform_folder.find(std::string(platform_folder));
  if (keys == index.by_platform_folder.end()) return;
  drop_keys(keys->second, entry_name);
  add_keys(keys->second, entry_name, meta);
  keys->second.answer_of[entry_name] = hit_name(fs::path(entry_name), meta);
}

}  // namespace zarvo
