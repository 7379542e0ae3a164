// The manuscript embedding cache and the similarity ranking cache kept in the
// store for the front end, and the knowledge version text the rankings are
// tied to. Records are keyed by the first match; a save updates that record
// or appends one, so a key is never stored twice by a save.
#pragma once

#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// "<notes>:<authors>:<videos>:<document sources>", the four list counts.
// The caller holds the store.
std::string knowledge_version_text(const AppStore& store);
// The same as a JSON text, read under the store lock.
Result<Json> knowledge_version(const AppState& state);

// {"success": true, "cached": record or null}
Result<Json> get_manuscript_embedding_cache(const AppState& state, const std::string& file_path);
// {"success": true}
Result<Json> save_manuscript_embedding_cache(AppState& state, const std::string& file_path,
                                             const std::string& content_hash, std::vector<double> embedding);
// {"success": true, "cache": record or null, "currentKnowledgeVersion": text}
Result<Json> get_similarity_cache(const AppState& state, const std::string& manuscript_id);
// {"success": true}
Result<Json> save_similarity_cache(AppState& state, const std::string& manuscript_id, const std::string& content_hash,
                                   const std::string& knowledge_version, std::vector<std::string> sorted_ids);

}  // namespace zarvo
