// Ranking the store's knowledge sources (notes, saved videos, document
// sources) by cosine similarity of their text embeddings to a query vector.
#pragma once

#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// One knowledge source prepared for ranking; `meta` is passed through.
struct EmbeddingCorpusItem {
  std::string id;
  std::string text;
  Json meta;
};

// Notes, then YouTube videos, then document sources, each in store order.
// The caller holds the store.
std::vector<EmbeddingCorpusItem> collect_embedding_corpus(const AppStore& store);

// Over the common leading part of the two vectors: the dot product divided by
// the product of the two lengths; 0 when there is no common part or either
// length is 0.
double cosine_similarity(const std::vector<double>& query, const std::vector<double>& vector);

// {"sourceId", "score", "meta"} per item, in corpus order; one embedding per
// item (a request each when a service is configured). Holds no lock.
std::vector<Json> score_corpus_sources(const std::vector<EmbeddingCorpusItem>& items, const Json& settings,
                                       const std::vector<double>& query);

// {"success": true, "sorted": [...]}: every source, highest score first, equal
// scores in corpus order. The store lock is held only while the corpus is
// collected, never across an embedding request.
Result<Json> rank_sources_by_embedding(const AppState& state, const Json& settings, const std::vector<double>& query);

}  // namespace zarvo
