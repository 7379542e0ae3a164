// Document sources registered as the knowledge view registers them: the
// list in "docs/sources.json" of the knowledge folder and the store's copy.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"

namespace zarvo::testing {

// Each source named "Source <id>", updated at "10"; replaces the ones before.
void register_document_sources(AppState& state, const std::filesystem::path& knowledge_dir,
                               const std::vector<std::pair<std::string, std::filesystem::path>>& sources);

}  // namespace zarvo::testing
