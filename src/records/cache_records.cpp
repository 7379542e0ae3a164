// The readers and writers of the record kinds in cache_records.h, compiled once here.
#include "records/cache_records.h"

namespace zarvo {

template struct Codec<EmbeddingCacheRecord>;
template struct Codec<SimilarityCacheRecord>;

}  // namespace zarvo
