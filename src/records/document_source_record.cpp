// The readers and writers of the record kinds in document_source_record.h, compiled once here.
#include "records/document_source_record.h"

namespace zarvo {

template struct Codec<DocumentKnowledgeSourceRecord>;

}  // namespace zarvo
