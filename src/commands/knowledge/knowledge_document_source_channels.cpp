// The document source channels' bodies.
#include "commands/knowledge/knowledge_document_source_channels.h"

#include <system_error>

#include "commands/system/file_dialogs.h"
#include "core/paths.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "file_refs/document_source_seal.h"
#include "file_refs/document_source_unread.h"
#include "knowledge/document_source_confirm.h"
#include "knowledge/document_source_store.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_request_records.h"
#include "knowledge/mixed_file_import.h"
#include "knowledge/outside_request_paths.h"

namespace zarvo {

namespace {

// The folder picked in the dialog, created when missing, registered under
// "<base> · <active space id>".
Result<Json> add_picked_folder(AppState& state, const std::string& title, const std::string& kind, bool locked,
                               const std::string& default_name) {
  ZARVO_TRY_ASSIGN(std::vector<std::string> picked, show_open_file_dialog(title, true, false));
  if (picked.empty()) return Json{{"success", false}, {"error", "未选择文件夹"}};
  std::filesystem::path folder(picked.front());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{io_error_text(ec)};
  std::filesystem::path trimmed = folder;
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
  std::string base = trimmed.filename().string();
  if (!is_valid_utf8(base) || is_blank(base)) base = default_name;
  ZARVO_TRY_ASSIGN(std::string space_id, read_active_space_id(state));
  return save_document_source(&kKnowledgeEventsToFrontEnd, state, kind, folder, base + " · " + space_id, locked);
}

}  // namespace

Result<Json> knowledge_ingest_document_source(AppState& state, const Json& payload, ChannelCaller caller) {
  auto request = read_record_value<KnowledgeDocumentSourceIngestRequest>(payload);
  if (!request.ok()) return Error{"knowledge ingest document source payload 无效: " + request.error()};
  if (caller != ChannelCaller::Window) ZARVO_TRY_STATUS(confine_outside_document_source_paths(state, request.value()));
  return ingest_document_source(&kKnowledgeEventsToFrontEnd, state, request.value());
}

Result<Json> knowledge_docs_delete_source(AppState& state, const Json& payload) {
  return delete_document_source(&kKnowledgeEventsToFrontEnd, state, json_self_text(payload).value_or(""));
}

Result<Json> knowledge_docs_source_target(AppState& state, const Json& payload) {
  const std::string id = json_self_text(payload).value_or("");
  ZARVO_TRY_ASSIGN(auto record, find_document_source(state, id));
  if (!record || id.empty()) return Json{{"success", false}, {"error", "文档源不存在"}};
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(record->root_path, ec);
  const std::optional<SourceFolderUnread> unread =
      source_folder_unread(state, id, record->root_path, load_document_source_seals(state));
  return Json{{"success", true},
              {"rootPath", record->root_path},
              {"leadsTo", ec ? Json(nullptr) : Json(real.string())},
              {"leadsElsewhere", unread.has_value() && unread->reason == kSourceLeadsElsewhereText}};
}

Result<Json> knowledge_docs_confirm_source(AppState& state, const Json& payload) {
  return confirm_document_source(&kKnowledgeEventsToFrontEnd, state, json_self_text(payload).value_or(""));
}

Result<Json> knowledge_docs_add_files(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::vector<std::string> picked, show_open_file_dialog("选择要导入的文档或视频文件", false, true));
  if (picked.empty()) return Json{{"success", false}, {"error", "未选择文件"}};
  ZARVO_TRY_ASSIGN(std::string space_id, read_active_space_id(state));
  std::vector<std::filesystem::path> paths(picked.begin(), picked.end());
  return import_mixed_files(&kKnowledgeEventsToFrontEnd, state, paths, "Imported Files · " + space_id);
}

Result<Json> knowledge_docs_add_folder(AppState& state, const Json&) {
  return add_picked_folder(state, "选择要追踪的文件夹", "tracked-folder", false, "Tracked Folder");
}

Result<Json> knowledge_docs_add_obsidian_vault(AppState& state, const Json&) {
  return add_picked_folder(state, "选择 Obsidian Vault 文件夹", "obsidian-vault", true, "Obsidian Vault");
}

}  // namespace zarvo
