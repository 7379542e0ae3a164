// The record lists of caches and working material: embedding and similarity
// caches, wander history, archive profiles and samples, work items.
// Their readers, writers and nesting walks are compiled here, apart from the
// store's own.
#include "app_state/app_store.h"
#include "records/record_nesting.h"

namespace zarvo {

template struct Codec<std::vector<EmbeddingCacheRecord>>;
template struct Codec<std::vector<SimilarityCacheRecord>>;
template struct Codec<std::vector<WanderHistoryRecord>>;
template struct Codec<std::vector<ArchiveProfileRecord>>;
template struct Codec<std::vector<ArchiveSampleRecord>>;
template struct Codec<std::vector<WorkItemRecord>>;

template size_t deepest_json_member(const std::vector<EmbeddingCacheRecord>&);
template size_t deepest_json_member(const std::vector<SimilarityCacheRecord>&);
template size_t deepest_json_member(const std::vector<WanderHistoryRecord>&);
template size_t deepest_json_member(const std::vector<ArchiveProfileRecord>&);
template size_t deepest_json_member(const std::vector<ArchiveSampleRecord>&);
template size_t deepest_json_member(const std::vector<WorkItemRecord>&);

}  // namespace zarvo
