// The knowledge corpus, its scoring and its ranking.
#include "workspace/embedding_ranking.h"

#include <algorithm>
#include <cmath>

#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"
#include "workspace/text_embedding.h"

namespace zarvo {

namespace {

std::string join_lines(const std::vector<std::string>& lines) { return join_texts(lines, "\n"); }

double comparable_score(const Json& source) {
  const Json& score = source["score"];
  if (!score.is_number()) return 0;
  double value = score.get<double>();
  return std::isnan(value) ? 0 : value;
}

}  // namespace

std::vector<EmbeddingCorpusItem> collect_embedding_corpus(const AppStore& store) {
  std::vector<EmbeddingCorpusItem> items;
  for (const KnowledgeNoteRecord& note : store_list<KnowledgeNoteRecord>(store)) {
    items.push_back({note.id, join_lines({note.title, note.content, note.transcript.value_or("")}),
                     Json{{"kind", note.capture_kind.value_or("note")}, {"title", note.title}}});
  }
  for (const YoutubeVideoRecord& video : store_list<YoutubeVideoRecord>(store)) {
    items.push_back(
        {video.id,
         join_lines({video.title, video.description, video.summary.value_or(""), video.subtitle_content.value_or("")}),
         Json{{"kind", "youtube"}, {"title", video.title}}});
  }
  for (const DocumentKnowledgeSourceRecord& source : store_list<DocumentKnowledgeSourceRecord>(store)) {
    items.push_back({source.id, join_lines({source.name, source.root_path, join_lines(source.sample_files)}),
                     Json{{"kind", source.kind}, {"title", source.name}, {"rootPath", source.root_path}}});
  }
  return items;
}

double cosine_similarity(const std::vector<double>& query, const std::vector<double>& vector) {
  size_t n = std::min(query.size(), vector.size());
  double dot = 0, q = 0, v = 0;
  for (size_t i = 0; i < n; ++i) {
    dot += query[i] * vector[i];
    q += query[i] * query[i];
    v += vector[i] * vector[i];
  }
  if (n == 0 || !(q > 0) || !(v > 0)) return 0;
  return dot / (std::sqrt(v) * std::sqrt(q));
}

std::vector<Json> score_corpus_sources(const std::vector<EmbeddingCorpusItem>& items, const Json& settings,
                                       const std::vector<double>& query) {
  std::vector<Json> ranked;
  ranked.reserve(items.size());
  for (const EmbeddingCorpusItem& item : items) {
    double score = cosine_similarity(query, compute_text_embedding(settings, item.text));
    ranked.push_back(Json{{"sourceId", item.id}, {"score", score}, {"meta", item.meta}});
  }
  return ranked;
}

Result<Json> rank_sources_by_embedding(const AppState& state, const Json& settings, const std::vector<double>& query) {
  ZARVO_TRY_ASSIGN(std::vector<EmbeddingCorpusItem> corpus, with_store(state, collect_embedding_corpus));
  std::vector<Json> ranked = score_corpus_sources(corpus, settings, query);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Json& a, const Json& b) { return comparable_score(a) > comparable_score(b); });
  return Json{{"success", true}, {"sorted", ranked}};
}

}  // namespace zarvo
