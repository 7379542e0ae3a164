// Reading the document source registry "knowledge/docs/sources.json": a bare
// array of entries, or the array under "sources" of an older form.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "json/json_write.h"
#include "records/document_source_record.h"

namespace zarvo {

// The entries of a parsed registry: a top-level array's elements, the
// "sources" array of an object, else none.
std::vector<Json> document_source_entry_list(const Json& registry);

// One entry as a record; none when its "id" is not a string. Other keys are
// read leniently (camelCase before snake_case, the first present decides).
std::optional<DocumentKnowledgeSourceRecord> read_document_source_entry(const Json& entry);

}  // namespace zarvo
