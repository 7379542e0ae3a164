// The knowledge library channels of the document sources.
#pragma once

#include <string_view>

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:ingest-document-source": a document source request registered.
// A caller outside the window names only paths of the workspace (a folder to
// track also inside a folder already registered).
Result<Json> knowledge_ingest_document_source(AppState& state, const Json& payload,
                                              ChannelCaller caller = ChannelCaller::Window);
// "knowledge:docs:delete-source": the source id (a string; anything else is
// the empty id) deleted.
Result<Json> knowledge_docs_delete_source(AppState& state, const Json& payload);

// "knowledge:docs:confirm-source": the source id (a string) the person
// confirmed on its row, its folder read again (the window alone).
Result<Json> knowledge_docs_confirm_source(AppState& state, const Json& payload);
// Where a source's folder leads now, for the window's own dialog before it
// confirms one whose path leads elsewhere: {"success", "rootPath", "leadsTo"
// (its real path, null when it is gone), "leadsElsewhere"}. The window's
// alone: the model never reads where it leads.
Result<Json> knowledge_docs_source_target(AppState& state, const Json& payload);

// "knowledge:docs:add-folder" and "knowledge:docs:add-obsidian-vault": a
// folder picked in the dialog registered as a tracked folder or a vault
// ({"success": false, "error": "未选择文件夹"} when cancelled). Only a person
// picks a folder.
inline constexpr std::string_view kDocumentSourceDialogUserOnly = "文档源只能由用户在知识库界面选择";
// "knowledge:docs:add-files": the picked files, documents as one copied-file
// source "Imported Files · <space id>", videos as video entries.
Result<Json> knowledge_docs_add_files(AppState& state, const Json& payload);
Result<Json> knowledge_docs_add_folder(AppState& state, const Json& payload);
Result<Json> knowledge_docs_add_obsidian_vault(AppState& state, const Json& payload);

}  // namespace zarvo
