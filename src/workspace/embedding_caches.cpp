// The two caches' look-ups and saves, and the knowledge version.
#include "workspace/embedding_caches.h"

#include <algorithm>
#include <utility>

#include "app_state/store_access.h"
#include "helpers/time_ids.h"
#include "records/cache_records.h"
#include "records/document_source_record.h"
#include "records/knowledge_records.h"

namespace zarvo {

namespace {

// The first record whose key member equals `key`, byte for byte; a new one
// with that key appended at the end when there is none.
template <class R>
R& first_or_appended(std::vector<R>& records, std::string R::*member, const std::string& key) {
  auto it = std::find_if(records.begin(), records.end(), [&](const R& r) { return r.*member == key; });
  if (it != records.end()) return *it;
  R& added = records.emplace_back();
  added.*member = key;
  return added;
}

template <class R>
Json first_record_value(const std::vector<R>& records, std::string R::*member, const std::string& key) {
  for (const R& r : records)
    if (r.*member == key) return record_to_value(r);
  return Json();
}

}  // namespace

std::string knowledge_version_text(const AppStore& store) {
  return std::to_string(store_list<KnowledgeNoteRecord>(store).size()) + ":" +
         std::to_string(store_list<KnowledgeAuthorRecord>(store).size()) + ":" +
         std::to_string(store_list<YoutubeVideoRecord>(store).size()) + ":" +
         std::to_string(store_list<DocumentKnowledgeSourceRecord>(store).size());
}

Result<Json> knowledge_version(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return Json(knowledge_version_text(store)); });
}

Result<Json> get_manuscript_embedding_cache(const AppState& state, const std::string& file_path) {
  return with_store(state, [&](const AppStore& store) {
    return Json{{"success", true},
                {"cached", first_record_value(store_list<EmbeddingCacheRecord>(store), &EmbeddingCacheRecord::file_path,
                                              file_path)}};
  });
}

Result<Json> save_manuscript_embedding_cache(AppState& state, const std::string& file_path,
                                             const std::string& content_hash, std::vector<double> embedding) {
  return change_store(state, [&](AppStore& store) {
    EmbeddingCacheRecord& record =
        first_or_appended(store_list<EmbeddingCacheRecord>(store), &EmbeddingCacheRecord::file_path, file_path);
    record.content_hash = content_hash;
    record.embedding = std::move(embedding);
    record.updated_at = now_millis_text();
    return Json{{"success", true}};
  });
}

Result<Json> get_similarity_cache(const AppState& state, const std::string& manuscript_id) {
  return with_store(state, [&](const AppStore& store) {
    return Json{{"success", true},
                {"cache", first_record_value(store_list<SimilarityCacheRecord>(store),
                                             &SimilarityCacheRecord::manuscript_id, manuscript_id)},
                {"currentKnowledgeVersion", knowledge_version_text(store)}};
  });
}

Result<Json> save_similarity_cache(AppState& state, const std::string& manuscript_id, const std::string& content_hash,
                                   const std::string& knowledge_version, std::vector<std::string> sorted_ids) {
  return change_store(state, [&](AppStore& store) {
    SimilarityCacheRecord& record = first_or_appended(store_list<SimilarityCacheRecord>(store),
                                                      &SimilarityCacheRecord::manuscript_id, manuscript_id);
    record.content_hash = content_hash;
    record.knowledge_version = knowledge_version;
    record.sorted_ids = std::move(sorted_ids);
    record.updated_at = now_millis_text();
    return Json{{"success", true}};
  });
}

}  // namespace zarvo
