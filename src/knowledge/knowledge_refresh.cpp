// Loading the knowledge folder into the store and announcing changes.
#include "knowledge/knowledge_refresh.h"

#include <map>
#include <mutex>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/folder_files.h"
#include "core/error_output.h"
#include "helpers/time_ids.h"
#include "knowledge/knowledge_index_calls.h"
#include "knowledge_index/visual_candidate_path.h"
#include "records/advisor_record.h"
#include "workspace/knowledge_authors.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Per application state: the next ticket and the latest ticket applied.
struct ReloadTickets {
  uint64_t next = 1;
  uint64_t applied = 0;
};

std::mutex& tickets_mutex() {
  static std::mutex m;
  return m;
}

std::map<const AppState*, ReloadTickets>& tickets() {
  static std::map<const AppState*, ReloadTickets> all;
  return all;
}

bool any_knowledge_list_empty(const AppStore& store) {
  return store_list<KnowledgeNoteRecord>(store).empty() || store_list<KnowledgeAuthorRecord>(store).empty() ||
         store_list<YoutubeVideoRecord>(store).empty() || store_list<DocumentKnowledgeSourceRecord>(store).empty();
}

bool same_path(const fs::path& a, const fs::path& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

void add_unique(std::vector<fs::path>& list, const fs::path& path) {
  for (const fs::path& listed : list)
    if (same_path(listed, path)) return;
  list.push_back(path);
}

bool folder_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Whether `path` lies inside `folder`, by path components.
bool lies_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

KnowledgeFolderSnapshot load_knowledge_folder(const fs::path& workspace_root) {
  return load_knowledge_folder(hold_folder_for_reads(workspace_root / "knowledge"));
}

KnowledgeFolderSnapshot load_knowledge_folder(const HeldFolder& knowledge) {
  KnowledgeFolderSnapshot snapshot;
  snapshot.notes = load_platform_note_records(knowledge);
  snapshot.authors = load_knowledge_authors(knowledge);
  snapshot.videos = load_youtube_video_records(knowledge);
  snapshot.document_sources = load_document_source_records(knowledge);
  return snapshot;
}

void apply_knowledge_records(AppStore& store, KnowledgeFolderSnapshot snapshot) {
  store_list<KnowledgeNoteRecord>(store) = std::move(snapshot.notes);
  store_list<KnowledgeAuthorRecord>(store) = std::move(snapshot.authors);
  store_list<YoutubeVideoRecord>(store) = std::move(snapshot.videos);
  store_list<DocumentKnowledgeSourceRecord>(store) = std::move(snapshot.document_sources);
}

uint64_t take_knowledge_reload_ticket(const AppState& state) {
  std::lock_guard lock(tickets_mutex());
  return tickets()[&state].next++;
}

Status apply_loaded_knowledge(AppState& state, KnowledgeFolderSnapshot snapshot, uint64_t ticket) {
  bool broken = false;
  bool ok = edit_store(state, [&](AppStore& store) {
    {
      std::lock_guard lock(tickets_mutex());
      ReloadTickets& t = tickets()[&state];
      if (ticket < t.applied) return false;  // a later read is already in place
      t.applied = ticket;
    }
    apply_knowledge_records(store, std::move(snapshot));
    return true;
  });
  if (!ok) broken = true;
  if (broken) return Error{kStoreLockBroken};
  return Status{};
}

Status reload_knowledge_records(AppState& state) {
  uint64_t ticket = take_knowledge_reload_ticket(state);
  ZARVO_TRY_ASSIGN(bool needed,
                   with_store(state, [](const AppStore& store) { return any_knowledge_list_empty(store); }));
  if (!needed) return Status{};
  // The folder the imports write in, held as they hold it (a link the
  // person trusted there followed).
  return apply_loaded_knowledge(state, load_knowledge_folder(app_folder_for_reads(state, "knowledge")), ticket);
}

Status reload_knowledge_from_disk(AppState& state) {
  uint64_t ticket = take_knowledge_reload_ticket(state);
  return apply_loaded_knowledge(state, load_knowledge_folder(app_folder_for_reads(state, "knowledge")), ticket);
}

Status announce_knowledge_change(const KnowledgeEventContext* events, AppState& state,
                                 const std::optional<KnowledgeEvent>& event) {
  std::vector<KnowledgeEvent> changes;
  if (event) changes.push_back(*event);
  return announce_knowledge_changes(events, state, changes);
}

Status announce_knowledge_changes(const KnowledgeEventContext* events, AppState& state,
                                  const std::vector<KnowledgeEvent>& changes) {
  ZARVO_TRY_STATUS(reload_knowledge_from_disk(state));
  if (!events) return Status{};
  Status refreshed = refresh_knowledge_catalog(state);
  if (!refreshed.ok()) {
    write_error_line("[Zarvo knowledge index] knowledge mutation catalog refresh failed: " + refreshed.error());
    schedule_knowledge_index_job(state, "knowledge-mutation-catalog-retry");
  }
  events->emit("knowledge:changed", Json{{"at", now_millis_text()}});
  for (const KnowledgeEvent& change : changes) events->emit(change.first, change.second);
  return Status{};
}

Result<std::vector<fs::path>> document_source_root_paths(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    std::vector<fs::path> out;
    for (const DocumentKnowledgeSourceRecord& source : store_list<DocumentKnowledgeSourceRecord>(store))
      out.emplace_back(source.root_path);
    return out;
  });
}

Result<std::vector<fs::path>> advisor_knowledge_dirs(AppState& state) {
  ZARVO_TRY_ASSIGN(auto ids, with_store(state, [](const AppStore& store) {
                     std::vector<std::string> out;
                     for (const AdvisorRecord& advisor : store_list<AdvisorRecord>(store)) out.push_back(advisor.id);
                     return out;
                   }));
  std::vector<fs::path> out;
  for (const std::string& id : ids) {
    auto dir = advisor_knowledge_dir(state, id);
    if (dir.ok()) out.push_back(dir.value());
  }
  return out;
}

std::vector<fs::path> knowledge_watch_roots(AppState& state) {
  std::vector<fs::path> roots;
  // The space's own knowledge folder is looked at beneath the held root: a
  // link in its place is no folder of the space, and not watched.
  if (auto root = held_workspace_root(state); root.ok() && root->is_folder("knowledge"))
    add_unique(roots, root->shown("knowledge"));
  // A registered source is the folder the person picked, by its name.
  if (auto sources = document_source_root_paths(state); sources.ok())
    for (const fs::path& path : sources.value())
      if (folder_exists(path)) add_unique(roots, path);
  // Each member's folder was made or found beneath the held root just now.
  if (auto dirs = advisor_knowledge_dirs(state); dirs.ok())
    for (const fs::path& path : dirs.value()) add_unique(roots, path);
  return roots;
}

bool knowledge_change_needs_index_pass(AppState& state, const std::vector<fs::path>& changed) {
  auto root = workspace_root(state);
  if (!root.ok()) return true;
  if (changed.empty()) return true;
  for (const fs::path& path : changed)
    if (is_visual_candidate_path(path)) return true;
  fs::path knowledge = root.value() / "knowledge";
  for (const fs::path& path : changed) {
    bool inside = false;
    for (const char* folder : {"redbook", "zhihu", "wechat", "youtube"})
      if (lies_within(path, knowledge / folder)) inside = true;
    if (!inside) return true;
  }
  return false;
}

}  // namespace zarvo
