// Document sources of the knowledge base: tracked folders and Obsidian vaults
// indexed in place, and copied files kept in "knowledge/docs/imported". The
// registry "knowledge/docs/sources.json" is the truth; every change rewrites
// it whole under one lock, then reloads the store's copy and announces it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

Result<std::filesystem::path> knowledge_docs_dir(AppState& state);
Result<std::filesystem::path> imported_documents_dir(AppState& state);

// The registry's entries (a missing file reads as none). A file that exists
// but cannot be read or parsed is refused here; the writers move it aside.
Result<std::vector<Json>> read_document_source_entries(AppState& state);

// Registers a source from a request: "tracked-folder", "obsidian-vault" or
// "copied-file" (whose files are copied into a folder of their own).
Result<Json> ingest_document_source(const KnowledgeEventContext* events, AppState& state,
                                    const KnowledgeDocumentSourceIngestRequest& request);

// A "copied-file" source of these files.
Result<Json> import_files_as_document_source(const KnowledgeEventContext* events, AppState& state,
                                             const std::vector<std::filesystem::path>& files, const std::string& name);

// Adds the source, or refreshes fileCount, sampleFiles and updatedAt of the
// entry with the same root text: {"success": true, "source"}. `id` names a
// new entry (none: "doc-source-<millis>").
Result<Json> save_document_source(const KnowledgeEventContext* events, AppState& state, const std::string& kind,
                                  const std::filesystem::path& root, const std::string& name, bool locked,
                                  const std::optional<std::string>& id = std::nullopt);

// {"success": true}, or {"success": false, "error": "文档源不存在"}. A copied
// source's folder is removed only when it lies inside the imported folder;
// tracked folders and vaults are never touched.
Result<Json> delete_document_source(const KnowledgeEventContext* events, AppState& state, const std::string& source_id);

}  // namespace zarvo
