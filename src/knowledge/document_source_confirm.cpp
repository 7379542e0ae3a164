// Folders the knowledge base does not read, said on their rows, confirmed
// by the person, and sealed at the first start where the store recorded them.
#include "knowledge/document_source_confirm.h"

#include <optional>
#include <system_error>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "file_refs/document_source_seal.h"
#include "file_refs/file_confinement.h"
#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/time_ids.h"
#include "knowledge/document_source_store.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_refresh.h"
#include "records/document_source_record.h"
#include "workspace/document_source_entries.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Beside the store file, not under "migrations" (whose folder a fresh home
// never gets): a fresh home writes it too, so that nothing the store comes
// to copy from the registry later is sealed at a later start.
constexpr const char* kSealReceiptName = "document-source-seals.json";

bool entry_unsealed(const Json& entry) {
  auto seal = entry.find(kRootSealMember);
  return seal == entry.end() || !seal->is_string() || seal->get_ref<const std::string&>().empty();
}

bool recorded_in(const std::vector<DocumentKnowledgeSourceRecord>& recorded,
                 const DocumentKnowledgeSourceRecord& entry) {
  for (const DocumentKnowledgeSourceRecord& source : recorded)
    if (source.id == entry.id && same_source_root_path(source.root_path, entry.root_path)) return true;
  return false;
}

// The registry's entries without a seal that `recorded` lists with the same
// id and folder, and whose folder lies outside the workspace.
std::vector<DocumentKnowledgeSourceRecord> recorded_unsealed_entries(
    AppState& state, const HeldFolder& docs, const std::vector<DocumentKnowledgeSourceRecord>& recorded) {
  std::vector<DocumentKnowledgeSourceRecord> found;
  // Read beneath the held docs folder: a link in place of the registry (or
  // of a folder above it) is no registry of this space.
  std::optional<Json> parsed = read_json_beneath(docs, "sources.json", kMaxSpaceCatalogBytes);
  if (!parsed) return found;
  for (const Json& entry : document_source_entry_list(*parsed)) {
    if (!entry.is_object() || !entry_unsealed(entry)) continue;
    std::optional<DocumentKnowledgeSourceRecord> source = read_document_source_entry(entry);
    if (!source || source->root_path.empty() || !recorded_in(recorded, *source)) continue;
    std::error_code ec;
    const fs::path real = fs::canonical(fs::path(source->root_path), ec);
    if (ec || !fs::is_directory(real, ec) || real_path_in_workspace(state, real)) continue;
    found.push_back(std::move(*source));
  }
  return found;
}

// Registers the source again under its own root, as the window registers a
// folder: the entry keeps its id and takes the seal of where the folder lies
// now, with its files counted again. The answer of the registration; none
// when the entry that took it is another's (two entries of one folder).
Result<std::optional<Json>> register_again(const KnowledgeEventContext* events, AppState& state,
                                           const DocumentKnowledgeSourceRecord& source) {
  ZARVO_TRY_ASSIGN(Json saved, save_document_source(events, state, source.kind, fs::path(source.root_path), source.name,
                                                    source.locked));
  const Json entry = saved.value("source", Json());
  if (!entry.is_object() || entry.value("id", "") != source.id) return std::optional<Json>();
  return std::optional<Json>(std::move(saved));
}

}  // namespace

std::map<std::string, SourceFolderUnread> unread_document_sources(AppState& state) {
  std::map<std::string, SourceFolderUnread> unread;
  auto sources =
      with_store(state, [](const AppStore& store) { return store_list<DocumentKnowledgeSourceRecord>(store); });
  if (!sources.ok()) return unread;
  const std::map<std::string, std::string> seals = load_document_source_seals(state);
  for (const DocumentKnowledgeSourceRecord& source : *sources) {
    if (unread.count(source.id)) continue;
    if (auto why = source_folder_unread(state, source.id, source.root_path, seals))
      unread.emplace(source.id, std::move(*why));
  }
  return unread;
}

void mark_unread_document_sources(AppState& state, Json& items, std::string_view id_key) {
  if (!items.is_array() || items.empty()) return;
  const std::map<std::string, SourceFolderUnread> unread = unread_document_sources(state);
  if (unread.empty()) return;
  for (Json& item : items) {
    if (!item.is_object()) continue;
    auto id = item.find(id_key);
    if (id == item.end() || !id->is_string()) continue;
    auto found = unread.find(id->get<std::string>());
    if (found == unread.end()) continue;
    item["notRead"] = Json{{"reason", found->second.reason}, {"confirmable", found->second.confirmable}};
  }
}

Result<Json> confirm_document_source(const KnowledgeEventContext* events, AppState& state, const std::string& id) {
  (void)reload_knowledge_records(state);
  ZARVO_TRY_ASSIGN(auto record, find_document_source(state, id));
  if (!record || id.empty()) return Json{{"success", false}, {"error", "文档源不存在"}};
  std::error_code ec;
  if (!fs::is_directory(fs::path(record->root_path), ec)) return Error{"文档源目录不存在: " + record->root_path};
  ZARVO_TRY_ASSIGN(std::optional<Json> saved, register_again(events, state, *record));
  if (!saved) return Json{{"success", false}, {"error", "文档源不存在"}};
  return std::move(*saved);
}

Result<size_t> seal_sources_the_store_recorded(AppState& state) {
  if (state.store_path.empty()) return size_t{0};
  const fs::path receipt = state.store_path.parent_path() / kSealReceiptName;
  std::error_code ec;
  if (const fs::file_type type = fs::symlink_status(receipt, ec).type(); type != fs::file_type::not_found) {
    // One an earlier version wrote for all to read is made private.
    if (type == fs::file_type::regular)
      fs::permissions(receipt, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    return size_t{0};
  }
  size_t sealed = 0;
  const fs::path store_folder = fs::canonical(state.store_path.parent_path(), ec);
  // A store the agent's commands could write proves nothing.
  if (!ec && !real_path_in_workspace(state, store_folder)) {
    auto recorded =
        with_store(state, [](const AppStore& store) { return store_list<DocumentKnowledgeSourceRecord>(store); });
    // A link in place of the docs folder holds no registry to seal from.
    const Result<HeldFolder> docs = held_workspace_folder(state, "knowledge/docs");
    if (docs.ok() && recorded.ok() && !recorded->empty())
      for (const DocumentKnowledgeSourceRecord& source : recorded_unsealed_entries(state, *docs, *recorded)) {
        ZARVO_TRY_ASSIGN(std::optional<Json> saved, register_again(nullptr, state, source));
        if (saved) ++sealed;
      }
  }
  ZARVO_TRY_STATUS(ensure_parent_dir(receipt));
  // Private, as every file of the data folder.
  ZARVO_TRY_STATUS(write_file_atomic(
      receipt, json_pretty_text(Json{{"version", 1}, {"sealed", sealed}, {"completedAt", now_millis_text()}}), 0600));
  return sealed;
}

}  // namespace zarvo
