// The knowledge authors of a space: one folder per author under the
// knowledge folder's "authors", each with its "meta.json".
#pragma once

#include <filesystem>
#include <vector>

#include "records/knowledge_records.h"

namespace zarvo {

// One author per folder with a readable "meta.json", newest `updatedAt` first.
std::vector<KnowledgeAuthorRecord> load_knowledge_authors(const std::filesystem::path& knowledge_dir);

}  // namespace zarvo
