// The bodies of the embedding, similarity and indexing channels. Missing or
// malformed payload values never fail a channel: they become the empty text
// or the empty list.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> embedding_compute(AppState& state, const Json& payload);
Result<Json> embedding_get_sorted_sources(AppState& state, const Json& payload);
Result<Json> embedding_get_manuscript_cache(AppState& state, const Json& payload);
Result<Json> embedding_save_manuscript_cache(AppState& state, const Json& payload);
Result<Json> similarity_get_cache(AppState& state, const Json& payload);
Result<Json> similarity_save_cache(AppState& state, const Json& payload);
Result<Json> similarity_get_knowledge_version(AppState& state, const Json& payload);

// The index runs no queue: the status is the idle one and the rest succeed
// without doing anything.
Result<Json> indexing_get_stats(AppState& state, const Json& payload);
Result<Json> indexing_clear_queue(AppState& state, const Json& payload);
Result<Json> indexing_remove_item(AppState& state, const Json& payload);
Result<Json> indexing_rebuild_all(AppState& state, const Json& payload);
Result<Json> indexing_rebuild_advisor(AppState& state, const Json& payload);

}  // namespace zarvo
