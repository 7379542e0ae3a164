// The readers and writers of the record kinds in knowledge_records.h, compiled once here.
#include "records/knowledge_records.h"

namespace zarvo {

template struct Codec<YoutubeVideoRecord>;
template struct Codec<KnowledgeNoteRecord>;
template struct Codec<KnowledgeAuthorRecord>;

}  // namespace zarvo
