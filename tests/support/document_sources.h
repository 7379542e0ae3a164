// Document sources registered as the knowledge view registers them: the
// list in "docs/sources.json" of the knowledge folder and the store's copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"

namespace zarvo::testing {

// Each source named "Source <id>", updated at "10", sealed for its folder as
// the app seals a folder it registers; replaces the ones before.
void register_document_sources(AppState& state, const std::filesystem::path& knowledge_dir,
                               const std::vector<std::pair<std::string, std::filesystem::path>>& sources);

// The registry alone, as `register_document_sources` writes it, for a test
// that puts the store's copy in itself.
void write_sealed_registry(const std::filesystem::path& knowledge_dir,
                           const std::vector<std::pair<std::string, std::filesystem::path>>& sources);

// Seals every entry of the registry in `knowledge_dir` for where its folder
// lies (or will lie), as the app does when it registers one: for registries a test writes itself
// in the place of the app.
void seal_registered_sources(const std::filesystem::path& knowledge_dir);

// The indexed blocks holding `word` after a whole rebuild of the index; -1
// where they cannot be counted.
int64_t indexed_blocks_holding(AppState& state, const std::string& word);

}  // namespace zarvo::testing
