// Version 2 of the Xiaohongshu import: an acknowledgment that describes what
// it received and stores nothing (notes are stored through the entry import).
#pragma once

#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_request_records.h"

namespace zarvo {

// {"success": true, "platform": "xiaohongshu", "apiVersion": 2, "stub": true,
// "persisted": false, "entryId": null, "received": {...}}; "xhs knowledge
// import v2 payload 不能为空" when neither a note nor comments came.
Result<Json> import_xhs_entry_v2(const XhsKnowledgeEntryImportV2Request& request);

}  // namespace zarvo
