// A knowledge item the user attached to a chat message, in the one form the
// turn and the stored message keep.
#pragma once

#include <optional>

#include "json/json_write.h"

namespace zarvo {

// {"type": "knowledge", "knowledgeId": id} with the item's non-blank text
// members (title, sourceKind, summary, cover, sourceUrl, folderPath,
// rootPath, updatedAt), and "tags" (array), "fileCount" (number) and
// "hasTranscript" (boolean) when present; none unless the value is an object
// with a non-blank text "id".
std::optional<Json> normalize_knowledge_reference(const Json& value);

}  // namespace zarvo
