// The document source registry and its changes.
#include "knowledge/document_sources.h"

#include <sys/stat.h>

#include <system_error>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "file_refs/opened_files.h"
#include "helpers/file_utils.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "file_refs/file_import.h"
#include "knowledge/document_source_store.h"
#include "knowledge/held_knowledge_paths.h"
#include "knowledge/knowledge_index_calls.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "knowledge/knowledge_note_deletion.h"
#include "knowledge/knowledge_refresh.h"
#include "media/media_catalog.h"
#include "workspace/document_source_entries.h"
#include "file_refs/document_source_seal.h"
#include "helpers/folder_files.h"
#include "helpers/folder_beneath.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSampleFileCount = 6;

std::string default_source_name(const std::string& kind) {
  if (kind == "tracked-folder") return "Tracked Folder";
  if (kind == "obsidian-vault") return "Obsidian Vault";
  return "Imported Files";
}

// A folder named with no name of its own is called by the folder's name in
// the active space, as a folder picked in the dialog is ("papers · default").
Result<std::string> folder_source_name(const AppState& state, const std::string& kind, const fs::path& root) {
  fs::path trimmed = root;
  while (!trimmed.has_filename() && trimmed.has_parent_path() && trimmed != trimmed.parent_path())
    trimmed = trimmed.parent_path();
  std::string base = trimmed.filename().string();
  if (!is_valid_utf8(base) || is_blank(base)) base = default_source_name(kind);
  ZARVO_TRY_ASSIGN(std::string space_id, read_active_space_id(state));
  return base + " · " + space_id;
}

// Regular files below the opened folder, walked beneath its descriptor;
// links are neither counted nor followed.
Result<int64_t> count_regular_files(int folder) {
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, folder_entries(folder));
  int64_t count = 0;
  for (const FolderEntry& entry : entries) {
    if (S_ISREG(entry.info.st_mode)) ++count;
    if (!S_ISDIR(entry.info.st_mode)) continue;
    auto inner = open_folder_beneath(folder, entry.name);
    if (!inner.ok()) {
      // Gone, or exchanged for a link meanwhile: nothing of it is counted.
      if (inner.error_kind() == ErrorKind::NotFound || inner.error_kind() == ErrorKind::Refused) continue;
      return Error{inner.error()};
    }
    ZARVO_TRY_ASSIGN(int64_t below, count_regular_files(inner->fd));
    count += below;
  }
  return count;
}

// The first files and folders at the top of the opened folder, a link
// followed only where it stays inside; an entry that cannot be followed (a
// dangling link, links naming each other, one leading out) is passed by.
Result<std::vector<std::string>> sample_files(int folder) {
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, folder_entries(folder));
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) {
    if (names.size() >= kSampleFileCount) break;
    std::optional<struct stat> info =
        S_ISLNK(entry.info.st_mode) ? entry_followed_beneath(folder, entry.name) : entry.info;
    if (!info) continue;
    const std::string name = entry_name_text(fs::path(entry.name));
    if (S_ISDIR(info->st_mode)) names.push_back(name + "/");
    else if (S_ISREG(info->st_mode)) names.push_back(name);
  }
  return names;
}

// The folder a source is registered for, opened once with no link followed
// (a link in the workspace on its way refused) and judged where it lay: a
// caller outside the window only reaches the workspace and the folders
// already registered, and no source lies in a space's own app folder,
// however its root is spelled.
Result<OpenedFolder> open_source_root(AppState& state, const fs::path& root) {
  std::vector<fs::path> admitted;
  if (serving_outside_caller()) admitted = admitted_document_source_folders(state);
  ZARVO_TRY_ASSIGN(OpenedFolder opened, open_caller_named_folder(state, root, admitted));
  if (lies_in_a_workspace_app_folder(opened.real_path))
    return Error{"文档源目录「" + root.string() + "」位于工作区的应用文件夹（.zarvo）中，不能作为文档源",
                 ErrorKind::Refused};
  return opened;
}

constexpr const char* kRegistryName = "sources.json";

// The folder of the registry and the copied sources, <ws>/knowledge/docs,
// held: made where missing, a link in its place or on the way refused.
Result<HeldFolder> held_docs_folder(AppState& state) { return held_workspace_folder(state, "knowledge/docs"); }

// The registry as parsed; none when it is missing; a link in its place is
// refused with the reason; an unreadable one is an error with its text.
Result<std::optional<Json>> read_registry(const HeldFolder& docs, bool& unreadable) {
  unreadable = false;
  std::optional<struct stat> there = docs.entry(kRegistryName);
  if (!there) return std::optional<Json>();
  if (S_ISLNK(there->st_mode)) return link_in_place_refusal(docs.shown(kRegistryName));
  auto text = docs.read_file(kRegistryName, kMaxReadFileBytes);
  std::optional<Json> parsed = text.ok() && *text ? parse_json_value(**text) : std::nullopt;
  unreadable = !parsed;
  return parsed;
}

// The entries for a change: an unreadable registry is moved aside first, so
// the rewrite never erases it.
Result<std::vector<Json>> entries_for_change(const HeldFolder& docs) {
  bool unreadable = false;
  ZARVO_TRY_ASSIGN(std::optional<Json> parsed, read_registry(docs, unreadable));
  if (unreadable) {
    const std::string aside = std::string(kRegistryName) + ".corrupt-" + now_millis_text();
    ZARVO_TRY_STATUS(docs.rename(kRegistryName, aside));
    return std::vector<Json>{};
  }
  if (!parsed) return std::vector<Json>{};
  return document_source_entry_list(*parsed);
}

Status write_entries(const HeldFolder& docs, const std::vector<Json>& entries) {
  return docs.write_file(kRegistryName, json_pretty_text(Json(entries)), 0644, false);
}

void after_change(const KnowledgeEventContext*, AppState& state) {
  mark_knowledge_index_pending(state, "document-source-mutation");
}

}  // namespace

Result<fs::path> knowledge_docs_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder docs, held_docs_folder(state));
  return docs.path();
}

Result<fs::path> imported_documents_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder imported, held_workspace_folder(state, "knowledge/docs/imported"));
  return imported.path();
}

Result<std::vector<Json>> read_document_source_entries(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder docs, held_docs_folder(state));
  bool unreadable = false;
  ZARVO_TRY_ASSIGN(std::optional<Json> parsed, read_registry(docs, unreadable));
  if (unreadable) return Error{"文档源列表无法读取: " + docs.shown(kRegistryName).string()};
  if (!parsed) return std::vector<Json>{};
  return document_source_entry_list(*parsed);
}

Result<Json> save_document_source(const KnowledgeEventContext* events, AppState& state, const std::string& kind,
                                  const fs::path& root, const std::string& name, bool locked,
                                  const std::optional<std::string>& id) {
  const std::string now = now_millis_text();
  // The folder as it is opened now: it is counted and sampled beneath its
  // descriptor, and the seal is of where it lay, so the index reads this
  // folder and no other the name may come to lead to.
  ZARVO_TRY_ASSIGN(OpenedFolder opened_root, open_source_root(state, root));
  ZARVO_TRY_ASSIGN(int64_t file_count, count_regular_files(opened_root.folder.fd));
  ZARVO_TRY_ASSIGN(std::vector<std::string> samples, sample_files(opened_root.folder.fd));
  const std::string root_text = root.string();
  ZARVO_TRY_ASSIGN(HeldFolder docs, held_docs_folder(state));
  Json saved;
  {
    // One read-change-write of the registry at a time, so no change is lost.
    auto registry_lock = lock_path(docs.shown(kRegistryName));
    ZARVO_TRY_ASSIGN(std::vector<Json> entries, entries_for_change(docs));
    Json* found = nullptr;
    for (Json& entry : entries) {
      if (!entry.is_object()) continue;
      const Json* stored = entry.contains("rootPath") ? &entry["rootPath"]
                                                      : (entry.contains("root_path") ? &entry["root_path"] : nullptr);
      if (stored && stored->is_string() && stored->get_ref<const std::string&>() == root_text) {
        found = &entry;
        break;
      }
    }
    const std::string source_id = found && (*found).contains("id") && (*found)["id"].is_string()
                                      ? (*found)["id"].get<std::string>()
                                      : id.value_or(timestamped_id("doc-source"));
    const std::string seal = document_source_seal(source_id, opened_root.real_path);
    if (found) {
      (*found)["fileCount"] = file_count;
      (*found)["sampleFiles"] = samples;
      (*found)["updatedAt"] = now;
      (*found)[kRootSealMember] = seal;
      saved = *found;
    } else {
      saved = Json{{"id", source_id},
                   {"kind", kind},
                   {"name", name},
                   {"rootPath", root_text},
                   {"locked", locked},
                   {"indexing", false},
                   {"indexError", nullptr},
                   {"fileCount", file_count},
                   {"sampleFiles", samples},
                   {"createdAt", now},
                   {"updatedAt", now_millis_text()},
                   {kRootSealMember, seal}};
      entries.push_back(saved);
    }
    ZARVO_TRY_STATUS(write_entries(docs, entries));
  }
  Json source_id = saved.contains("id") ? saved["id"] : Json(nullptr);
  ZARVO_TRY_STATUS(announce_knowledge_change(events, state,
                                             KnowledgeEvent{"knowledge:docs-updated", Json{{"sourceId", source_id}}}));
  after_change(events, state);
  saved.erase(kRootSealMember);
  return Json{{"success", true}, {"source", saved}};
}

Result<Json> ingest_document_source(const KnowledgeEventContext* events, AppState& state,
                                    const KnowledgeDocumentSourceIngestRequest& request) {
  if (!events) return Error{"document source ingestion 缺少 app handle"};
  ZARVO_TRY_STATUS(require_active_space(state, request.space_id));
  const std::string kind = trim_text(request.kind);
  if (kind.empty()) return Error{"document source kind 不能为空"};
  const std::string name =
      request.name && !is_blank(*request.name) ? trim_text(*request.name) : default_source_name(kind);
  if (kind == "copied-file") {
    if (!request.options.copy_into_workspace) return Error{"copied-file 当前必须 copyIntoWorkspace=true"};
    std::vector<fs::path> files;
    for (const std::string& path : request.paths)
      if (!is_blank(path)) files.emplace_back(trim_text(path));
    if (request.root_path && !is_blank(*request.root_path)) {
      std::error_code ec;
      fs::path root(trim_text(*request.root_path));
      if (fs::is_regular_file(root, ec)) files.push_back(root);
    }
    if (files.empty()) return Error{"copied-file 需要至少一个有效文件路径"};
    ZARVO_TRY_ASSIGN(HeldFolder imported, held_workspace_folder(state, "knowledge/docs/imported"));
    // The source's id and its folder's name are one value; the folder is
    // made beneath the imported documents' folder held.
    const std::string id = timestamped_id("doc-source");
    ZARVO_TRY_ASSIGN(HeldFolder folder, imported.folder(id, true));
    // Each file is opened once, as its caller may name it, and that file copied.
    for (const fs::path& file : files) {
      ZARVO_TRY_ASSIGN(OpenedFile opened, open_caller_named_file(state, file));
      ZARVO_TRY_STATUS(import_file_data_into_folder(opened.file.fd, file, folder));
    }
    return save_document_source(events, state, kind, folder.path(), name, true, id);
  }
  if (kind == "tracked-folder" || kind == "obsidian-vault") {
    std::optional<std::string> root;
    if (request.root_path && !is_blank(*request.root_path)) root = trim_text(*request.root_path);
    else if (!request.paths.empty() && !is_blank(request.paths.front())) root = trim_text(request.paths.front());
    if (!root) return Error{kind + " 需要 rootPath"};
    std::error_code ec;
    if (!fs::is_directory(fs::path(*root), ec)) return Error{"文档源目录不存在: " + *root};
    std::string folder_name = name;
    if (!request.name || is_blank(*request.name)) {
      ZARVO_TRY_ASSIGN(folder_name, folder_source_name(state, kind, fs::path(*root)));
    }
    ZARVO_TRY_ASSIGN(Json saved, save_document_source(events, state, kind, fs::path(*root), folder_name, false));
    return Json{{"success", saved.value("success", Json(false)) == Json(true)},
                {"source", saved.contains("source") ? saved["source"] : Json(nullptr)},
                {"requestedOptions", Json{{"allowUpdate", request.options.allow_update},
                                          {"copyIntoWorkspace", request.options.copy_into_workspace}}}};
  }
  return Error{"暂不支持的 document source kind: " + kind};
}

Result<Json> import_files_as_document_source(const KnowledgeEventContext* events, AppState& state,
                                             const std::vector<fs::path>& files, const std::string& name) {
  KnowledgeDocumentSourceIngestRequest request;
  request.kind = "copied-file";
  request.source.app_id = "zarvo";
  for (const fs::path& file : files) request.paths.push_back(file.string());
  request.name = name;
  request.options.copy_into_workspace = true;
  request.options.allow_update = true;
  return ingest_document_source(events, state, request);
}

Result<Json> delete_document_source(const KnowledgeEventContext* events, AppState& state,
                                    const std::string& source_id) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto record, find_document_source(state, source_id));
  // Only a folder the app copied the files into is removed with its source
  // (a tracked folder elsewhere is the person's and stays); a link in its
  // place is refused before the registry changes.
  ZARVO_TRY_ASSIGN(HeldFolder imported, held_workspace_folder(state, "knowledge/docs/imported"));
  std::optional<fs::path> copied_folder;
  if (record && !record->root_path.empty())
    if (auto inner = recorded_path_beneath(imported, fs::path(record->root_path)); inner.ok()) {
      if (std::optional<struct stat> there = imported.entry(*inner); there && S_ISLNK(there->st_mode))
        return link_in_place_refusal(imported.shown(*inner));
      copied_folder = fs::path(record->root_path);
    }
  ZARVO_TRY_ASSIGN(HeldFolder docs, held_docs_folder(state));
  {
    auto registry_lock = lock_path(docs.shown(kRegistryName));
    ZARVO_TRY_ASSIGN(std::vector<Json> entries, entries_for_change(docs));
    const size_t before = entries.size();
    remove_json_entries_with_id(entries, source_id);
    if (entries.size() == before) return Json{{"success", false}, {"error", "文档源不存在"}};
    ZARVO_TRY_STATUS(write_entries(docs, entries));
  }
  if (copied_folder) ZARVO_TRY_STATUS(remove_folder_if_exists(imported, *copied_folder));
  ZARVO_TRY_STATUS(purge_source_index_data(state, source_id));
  ZARVO_TRY_STATUS(announce_knowledge_change(events, state,
                                             KnowledgeEvent{"knowledge:docs-updated", Json{{"sourceId", source_id}}}));
  after_change(events, state);
  return Json{{"success", true}};
}

}  // namespace zarvo
