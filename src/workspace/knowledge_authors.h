// The knowledge authors of a space: one folder per author under the
// knowledge folder's "authors", each with its "meta.json", read beneath the
// knowledge folder held (a link in place of "authors", of an author's folder
// or of its meta.json leaves that out).
#pragma once

#include <filesystem>
#include <vector>

#include "helpers/held_folder.h"
#include "records/knowledge_records.h"

namespace zarvo {

// One author per folder with a readable "meta.json", newest `updatedAt` first.
std::vector<KnowledgeAuthorRecord> load_knowledge_authors(const HeldFolder& knowledge_dir);
std::vector<KnowledgeAuthorRecord> load_knowledge_authors(const std::filesystem::path& knowledge_dir);

}  // namespace zarvo
