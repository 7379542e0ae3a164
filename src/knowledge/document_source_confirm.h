// A registered folder the knowledge base does not read (an earlier
// version's entry without a seal, a path that now leads elsewhere): why,
// for its rows in 知识库, and the two ways it is read again. At the first
// start of this version the folders the store file lists (the app's own
// record in the data folder, which the agent's commands cannot write) are
// sealed with no step; any other such folder is sealed again only when the
// person confirms it on its row (a channel the window alone may call).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "file_refs/document_source_unread.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"

namespace zarvo {

// The stored sources whose folder is not read, by id.
std::map<std::string, SourceFolderUnread> unread_document_sources(AppState& state);

// Adds "notRead" {"reason", "confirmable"} to each object of the array
// `items` whose member `id_key` names a stored source that is not read.
void mark_unread_document_sources(AppState& state, Json& items, std::string_view id_key);

// "knowledge:docs:confirm-source": the person confirmed the source `id` on
// its row; its folder is sealed for where it lies now (and its file count
// read again). {"success": true, "source"}, or {"success": false, "error":
// "文档源不存在"}.
Result<Json> confirm_document_source(const KnowledgeEventContext* events, AppState& state, const std::string& id);

// Once per home (the receipt "document-source-seals.json"
// beside the store file): the active space's registry entries without a
// seal whose id and folder the store file recorded are sealed for where
// their folder lies. Answers how many were sealed. Nothing is sealed when
// the store file itself lies in the workspace.
Result<size_t> seal_sources_the_store_recorded(AppState& state);

}  // namespace zarvo
