// Knowledge Glob: the files of a scope whose relative paths match a pattern:
// an indexed source's documents from the catalog (relative paths with case
// folded, at most `limit`), else its folder, sorted by UTF-8 bytes and cut to
// `limit` after counting.
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/source_document_listing.h"
#include "tools/knowledge_search/knowledge_paths.h"
#include "tools/knowledge_search/knowledge_tool.h"
#include "tools/workspace_search/bounded_options.h"

namespace zarvo {

namespace {

constexpr uint64_t kGlobDefaultLimit = 50;
constexpr uint64_t kGlobMaxLimit = 200;

Json filesystem_file(const KnowledgeFileEntry& entry) {
  return Json{{"path", entry.relative_path},
              {"name", entry.name},
              {"extension", entry.extension ? Json(*entry.extension) : Json(nullptr)},
              {"sizeBytes", entry.size},
              {"updatedAt", entry.modified_ms}};
}

Json indexed_file(const SourceDocumentEntry& document) {
  auto optional_text = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  return Json{{"path", document.relative_path},
              {"name", document.name},
              {"title", optional_text(document.title)},
              {"language", optional_text(document.language)},
              {"extension", optional_text(document.file_extension)},
              {"sizeBytes", document.size_bytes},
              {"updatedAt", document.updated_at}};
}

}  // namespace

bool is_knowledge_word(std::string_view text) { return text.size() == 9 && text_ascii_lower(text) == "knowledge"; }

Result<Json> knowledge_glob(AppState& state, const std::optional<std::string>& session_id, const Json& arguments) {
  ZARVO_TRY_ASSIGN(KnowledgeScope scope, resolve_knowledge_scope(state, session_id, arguments));
  const uint64_t limit = json_bounded_usize(arguments, "limit", kGlobDefaultLimit, kGlobMaxLimit);
  std::string pattern_text = "**/*";
  if (auto path = json_non_empty_string(arguments, "path")) {
    ZARVO_TRY_ASSIGN(pattern_text, knowledge_path_pattern(scope, *path));
  } else if (auto pattern = json_non_empty_string(arguments, "pattern")) {
    pattern_text = normalize_knowledge_path(scope.kind, *pattern);
  }
  ZARVO_TRY_ASSIGN(GlobPattern pattern, compile_knowledge_pattern(pattern_text));

  Json answer = Json::object();
  add_scope_summary(answer, scope);
  answer["pattern"] = pattern_text;
  if (scope.source_id) {
    ZARVO_TRY_ASSIGN(bool indexed, source_has_blocks(state, *scope.source_id));
    if (indexed) {
      ZARVO_TRY_ASSIGN(auto documents,
                       list_source_documents(
                           state, *scope.source_id,
                           [&pattern](std::string_view relative_path) { return pattern.matches(relative_path); },
                           limit));
      Json listed = Json::array();
      // The listing keeps its first match even for a limit of 0; the answer lists none then.
      for (size_t i = 0; i < documents.size() && i < limit; ++i) listed.push_back(indexed_file(documents[i]));
      answer["searchMode"] = "indexed-documents";
      answer["totalMatches"] = listed.size();
      answer["files"] = std::move(listed);
      return answer;
    }
  }
  ZARVO_TRY_ASSIGN(auto files, sorted_knowledge_files(scope.root, pattern));
  Json listed = Json::array();
  for (size_t i = 0; i < files.size() && i < limit; ++i) listed.push_back(filesystem_file(files[i]));
  answer["searchMode"] = "filesystem-fallback";
  answer["totalMatches"] = files.size();
  answer["files"] = std::move(listed);
  ZARVO_TRY_STATUS(add_registered_sources_hint(state, answer, scope));
  return answer;
}

}  // namespace zarvo
