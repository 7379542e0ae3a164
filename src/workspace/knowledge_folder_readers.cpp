// The stand-in for the document source reader: nothing is read until the
// document source importer is built.
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const std::filesystem::path&) { return {}; }

}  // namespace zarvo
