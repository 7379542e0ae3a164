// The knowledge library channels of the document sources.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:ingest-document-source": a document source request registered.
Result<Json> knowledge_ingest_document_source(AppState& state, const Json& payload);
// "knowledge:docs:delete-source": the source id (a string; anything else is
// the empty id) deleted.
Result<Json> knowledge_docs_delete_source(AppState& state, const Json& payload);

}  // namespace zarvo
