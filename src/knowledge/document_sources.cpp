// The document source registry and its changes.
#include "knowledge/document_sources.h"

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
#include "knowledge/knowledge_index_calls.h"
#include "knowledge/knowledge_ingest_helpers.h"
#include "knowledge/knowledge_note_deletion.h"
#include "knowledge/knowledge_refresh.h"
#include "media/media_catalog.h"
#include "workspace/document_source_entries.h"
#include "file_refs/document_source_seal.h"
#include "helpers/folder_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSampleFileCount = 6;

std::string default_source_name(const std::string& kind) {
  if (kind == "tracked-folder") return "Tracked Folder";
  if (kind == "obsidian-vault") return "Obsidian Vault";
  return "Imported Files";
}

// Regular files below the root; links are neither counted nor followed.
Result<int64_t> count_regular_files(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return int64_t{0};
  int64_t count = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return Error{ec.message()};
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return Error{ec.message()};
    if (it->symlink_status(ec).type() == fs::file_type::regular) ++count;
    if (ec) return Error{ec.message()};
  }
  if (ec) return Error{ec.message()};
  return count;
}

// The first files and folders at the top of the root, links followed; an
// entry that cannot be followed (a dangling link, links naming each other)
// is passed by, as the index walk passes it.
Result<std::vector<std::string>> sample_files(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return names;
  fs::directory_iterator it(root, ec);
  if (ec) return Error{ec.message()};
  for (; it != fs::directory_iterator() && names.size() < kSampleFileCount; it.increment(ec)) {
    if (ec) return Error{ec.message()};
    std::error_code entry_ec;
    const fs::file_type type = it->status(entry_ec).type();
    if (entry_ec) continue;
    const std::string name = entry_name_text(it->path());
    if (type == fs::file_type::directory) names.push_back(name + "/");
    else if (type == fs::file_type::regular) names.push_back(name);
  }
  if (ec) return Error{ec.message()};
  return names;
}

Result<fs::path> registry_file(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path docs, knowledge_docs_dir(state));
  return docs / "sources.json";
}

// The entries for a change: an unreadable registry is moved aside first, so
// the rewrite never erases it.
Result<std::vector<Json>> entries_for_change(const fs::path& file) {
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return std::vector<Json>{};
  auto text = read_file_text(file);
  std::optional<Json> parsed = text.ok() ? parse_json_value(text.value()) : std::nullopt;
  if (!parsed) {
    ZARVO_TRY_STATUS(move_aside_corrupt(file));
    return std::vector<Json>{};
  }
  return document_source_entry_list(*parsed);
}

Status write_entries(const fs::path& file, const std::vector<Json>& entries) {
  return save_json_file(file, Json(entries));
}

void after_change(const KnowledgeEventContext*, AppState& state) {
  mark_knowledge_index_pending(state, "document-source-mutation");
}

}  // namespace

Result<fs::path> knowledge_docs_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path knowledge, workspace_knowledge_dir(state));
  return ensure_dir(knowledge / "docs");
}

Result<fs::path> imported_documents_dir(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path docs, knowledge_docs_dir(state));
  return ensure_dir(docs / "imported");
}

Result<std::vector<Json>> read_document_source_entries(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path file, registry_file(state));
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return std::vector<Json>{};
  auto text = read_file_text(file);
  std::optional<Json> parsed = text.ok() ? parse_json_value(text.value()) : std::nullopt;
  if (!parsed) return Error{"文档源列表无法读取: " + file.string()};
  return document_source_entry_list(*parsed);
}

Result<Json> save_document_source(const KnowledgeEventContext* events, AppState& state, const std::string& kind,
                                  const fs::path& root, const std::string& name, bool locked,
                                  const std::optional<std::string>& id) {
  const std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(int64_t file_count, count_regular_files(root));
  ZARVO_TRY_ASSIGN(std::vector<std::string> samples, sample_files(root));
  const std::string root_text = root.string();
  // The folder as it is opened now: the seal is of its real path, so the
  // index reads this folder and no other the name may come to lead to.
  ZARVO_TRY_ASSIGN(OpenedFolder opened_root, open_folder(root));
  ZARVO_TRY_ASSIGN(fs::path file, registry_file(state));
  Json saved;
  {
    // One read-change-write of the registry at a time, so no change is lost.
    auto registry_lock = lock_path(file);
    ZARVO_TRY_ASSIGN(std::vector<Json> entries, entries_for_change(file));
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
    ZARVO_TRY_STATUS(write_entries(file, entries));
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
    ZARVO_TRY_ASSIGN(fs::path imported, imported_documents_dir(state));
    // The source's id and its folder's name are one value.
    const std::string id = timestamped_id("doc-source");
    ZARVO_TRY_ASSIGN(fs::path folder, ensure_dir(imported / id));
    // Each file is opened once, as its caller may name it, and that file copied.
    for (const fs::path& file : files) {
      ZARVO_TRY_ASSIGN(OpenedFile opened, open_caller_named_file(file));
      ZARVO_TRY_STATUS(import_file_data_into_dir(opened.file.fd, file, folder));
    }
    return save_document_source(events, state, kind, folder, name, true, id);
  }
  if (kind == "tracked-folder" || kind == "obsidian-vault") {
    std::optional<std::string> root;
    if (request.root_path && !is_blank(*request.root_path)) root = trim_text(*request.root_path);
    else if (!request.paths.empty() && !is_blank(request.paths.front())) root = trim_text(request.paths.front());
    if (!root) return Error{kind + " 需要 rootPath"};
    std::error_code ec;
    if (!fs::is_directory(fs::path(*root), ec)) return Error{"文档源目录不存在: " + *root};
    ZARVO_TRY_ASSIGN(Json saved, save_document_source(events, state, kind, fs::path(*root), name, false));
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
  ZARVO_TRY_ASSIGN(fs::path file, registry_file(state));
  {
    auto registry_lock = lock_path(file);
    ZARVO_TRY_ASSIGN(std::vector<Json> entries, entries_for_change(file));
    const size_t before = entries.size();
    remove_json_entries_with_id(entries, source_id);
    if (entries.size() == before) return Json{{"success", false}, {"error", "文档源不存在"}};
    ZARVO_TRY_STATUS(write_entries(file, entries));
  }
  if (record && !record->root_path.empty()) {
    ZARVO_TRY_ASSIGN(fs::path imported, imported_documents_dir(state));
    std::error_code root_ec, imported_ec;
    fs::path root = fs::canonical(fs::path(record->root_path), root_ec);
    fs::path base = fs::canonical(imported, imported_ec);
    auto relative = !root_ec && !imported_ec ? relative_to_workspace(base, root) : std::nullopt;
    if (relative && !relative->empty()) ZARVO_TRY_STATUS(remove_folder_if_exists(root, base));
  }
  ZARVO_TRY_STATUS(purge_source_index_data(state, source_id));
  ZARVO_TRY_STATUS(announce_knowledge_change(events, state,
                                             KnowledgeEvent{"knowledge:docs-updated", Json{{"sourceId", source_id}}}));
  after_change(events, state);
  return Json{{"success", true}};
}

}  // namespace zarvo
