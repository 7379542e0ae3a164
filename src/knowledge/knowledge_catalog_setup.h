// Making the knowledge index ready at start-up: its catalog, its readiness
// and the watcher of its source folders. The index is not built yet: the
// catalog answers "knowledge catalog not available", so nothing after it runs.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

Status ensure_knowledge_catalog();
// Fails with "knowledge index not available".
Status ensure_knowledge_index_ready(AppState& state, const std::string& reason);
// Returns at once: there are no sources to watch without the index.
void watch_knowledge_sources(AppState& state);

}  // namespace zarvo
