// What the catalog holds of each indexed file, read once before a run: a file
// whose content, parser and identity are as stored keeps its rows, blocks and
// anchors, so a run parses and writes only the files that changed.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "knowledge_index/catalog_connection.h"

namespace zarvo {

// One stored document, without its canonical text: its identity, content
// hash and whether its parser is the current one, with what its first block
// carries of the run that wrote it (source name, root and time).
struct StoredDocumentKey {
  std::string document_id;
  std::string source_id;
  std::string relative_path;
  std::string content_hash;
  bool current_parser = false;
  // Its canonical text carries visual results (looked for only in the
  // documents of pictures and PDFs).
  bool visual_manifest = false;
  // Every block of its document is the file's own text (none read by OCR
  // or the vision model).
  bool own_text = false;
  bool has_block = false;
  std::string source_name;
  std::string root_path;
  std::string updated_at;
};

struct StoredDocuments {
  // By absolute path.
  std::unordered_map<std::string, std::vector<StoredDocumentKey>> by_path;
  // Every stored document id, in the table's order.
  std::vector<std::string> document_ids;
};

// Every stored document's key: the canonical rows' leading columns and each
// one's first block, looked up by the document index.
Result<StoredDocuments> load_stored_documents(SqliteConnection& db);

// What the walk knows of a file once its content is hashed.
struct WalkedFileIdentity {
  const std::string& source_id;
  const std::string& source_name;
  const std::string& root_text;
  const std::string& absolute_path;
  const std::string& relative_path;
  const std::string& content_hash;
  const std::string& updated_at;
  // A PDF: its document is kept only when made of its own text (its text
  // layer), which the same content gives again whatever the visual settings.
  bool own_text_only = false;
};

// The id of the stored document the file keeps as it is: the only one stored
// for its path, of its source and relative path, with its content hash,
// written by the current parser, without visual results, and carrying the
// run's source name, root and time. The parse cache would give this document back and the run would
// write the same rows again; none otherwise.
std::optional<std::string> unchanged_stored_document(const StoredDocuments& stored, const WalkedFileIdentity& file);

}  // namespace zarvo
