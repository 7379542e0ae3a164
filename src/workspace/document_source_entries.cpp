// The document source registry reader and the folder loader over it.
#include "workspace/document_source_entries.h"

#include <sys/stat.h>

#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "workspace/folder_fields.h"
#include "helpers/folder_files.h"
#include "workspace/knowledge_folder_readers.h"

namespace zarvo {

namespace fs = std::filesystem;

std::vector<Json> document_source_entry_list(const Json& registry) {
  if (registry.is_array()) return registry.get<std::vector<Json>>();
  if (registry.is_object()) {
    auto sources = registry.find("sources");
    if (sources != registry.end() && sources->is_array()) return sources->get<std::vector<Json>>();
  }
  return {};
}

std::optional<DocumentKnowledgeSourceRecord> read_document_source_entry(const Json& entry) {
  auto id = folder_text(entry, {"id"});
  if (!id) return std::nullopt;
  DocumentKnowledgeSourceRecord source;
  source.id = *id;
  source.kind = folder_text_or(entry, {"kind"}, "docs");
  source.name = folder_text_or(entry, {"name"}, "文档源");
  source.root_path = folder_text_or(entry, {"rootPath", "root_path"}, "");
  source.locked = folder_bool(entry, {"locked"}).value_or(false);
  source.indexing = folder_bool(entry, {"indexing"}).value_or(false);
  source.index_error = folder_text(entry, {"indexError", "index_error"});
  // The count is never negative: a negative or fractional value reads as 0.
  source.file_count = std::max<int64_t>(folder_integer(entry, {"fileCount", "file_count"}).value_or(0), 0);
  source.sample_files = folder_text_list(entry, {"sampleFiles", "sample_files"});
  source.created_at = folder_text_or(entry, {"createdAt", "created_at"}, "0");
  source.updated_at = folder_text_or(entry, {"updatedAt", "updated_at"}, "0");
  return source;
}

std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const fs::path& knowledge_dir) {
  return load_document_source_records(hold_folder_for_reads(knowledge_dir));
}

std::vector<DocumentKnowledgeSourceRecord> load_document_source_records(const HeldFolder& knowledge_dir) {
  std::vector<DocumentKnowledgeSourceRecord> sources;
  const HeldFolder docs = held_subfolder(knowledge_dir, "docs");
  if (auto registry = read_json_beneath(docs, "sources.json", kMaxSpaceCatalogBytes))
    for (const Json& entry : document_source_entry_list(*registry))
      if (auto source = read_document_source_entry(entry)) sources.push_back(std::move(*source));
  if (!sources.empty()) return sources;
  // Without a registry, each folder of imported documents is a source.
  const HeldFolder imported = held_subfolder(docs, "imported");
  for (const FolderEntry& entry : held_plain_entries(imported)) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    const std::string name = utf8_lossy(entry.name);
    DocumentKnowledgeSourceRecord source;
    source.id = path_to_slug(name);
    source.kind = "docs";
    source.name = name;
    source.root_path = imported.shown(entry.name).string();
    source.sample_files = held_entry_names(imported, entry.name, 8);
    source.file_count = static_cast<int64_t>(held_plain_entries(imported, entry.name).size());
    source.created_at = now_millis_text();
    source.updated_at = source.created_at;
    sources.push_back(std::move(source));
  }
  return sources;
}

}  // namespace zarvo
