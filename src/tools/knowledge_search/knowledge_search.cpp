// Knowledge Search: a line search over the text files of a scope without a
// source, a file search of a source without indexed blocks (with the profile
// and plan an indexed search would have used), or the catalog's block search.
#include "helpers/json_members.h"
#include "json/json_optional.h"
#include "helpers/text_basics.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/query_profile.h"
#include "knowledge_index/retrieval_logs.h"
#include "knowledge_index/schema.h"
#include "tools/knowledge_search/evidence_pack.h"
#include "tools/knowledge_search/knowledge_line_search.h"
#include "tools/knowledge_search/knowledge_paths.h"
#include "tools/knowledge_search/knowledge_retrieval_plan.h"
#include "tools/knowledge_search/knowledge_tool.h"
#include "tools/workspace_search/bounded_options.h"

namespace zarvo {

namespace {

constexpr std::string_view kRequiresQuery = "Search(path=\"knowledge://\", query=\"...\") requires query";
constexpr uint64_t kSearchDefaultLimit = 20;
constexpr uint64_t kSearchMaxLimit = 100;
constexpr uint64_t kSnippetDefault = 220;
constexpr uint64_t kSnippetMax = 800;

struct LineSearchRun {
  std::string pattern;
  std::vector<KnowledgeFileEntry> files;
  std::vector<KnowledgeLineHit> hits;
};

Result<LineSearchRun> run_line_search(const KnowledgeScope& scope, const Json& arguments, const std::string& query) {
  LineSearchRun run;
  ZARVO_TRY_ASSIGN(run.pattern, knowledge_search_pattern(scope, arguments));
  ZARVO_TRY_ASSIGN(GlobPattern pattern, compile_knowledge_pattern(run.pattern));
  const uint64_t limit = json_bounded_usize(arguments, "limit", kSearchDefaultLimit, kSearchMaxLimit);
  const uint64_t snippet = json_bounded_usize(arguments, "snippetChars", kSnippetDefault, kSnippetMax);
  ZARVO_TRY_ASSIGN(run.files, sorted_knowledge_files(scope.root, pattern));
  run.hits = search_knowledge_lines(scope.root, run.files, query, limit, snippet);
  return run;
}

// Form A: a hit of a scope without a source.
Json workspace_hit(const KnowledgeScope& scope, const KnowledgeFileEntry& file, const KnowledgeLineHit& hit) {
  return Json{{"documentId", scope.advisor_id.value_or("") + ":" + file.relative_path},
              {"blockId", nullptr},
              {"path", file.relative_path},
              {"name", file.name},
              {"blockType", nullptr},
              {"sectionPath", nullptr},
              {"page", nullptr},
              {"lineNumber", hit.line_number},
              {"legalMetadata", nullptr},
              {"snippet", hit.snippet}};
}

// Form B: a hit of the file search of a source.
Json source_file_hit(const KnowledgeScope& scope, const KnowledgeFileEntry& file, const KnowledgeLineHit& hit) {
  const std::string& source = *scope.source_id;
  return Json{{"documentId", source + ":" + file.relative_path},
              {"sourceId", source},
              {"sourceName", text_or_null(scope.source_name)},
              {"blockId", nullptr},
              {"path", file.relative_path},
              {"absolutePath", path_display_text(file.absolute_path)},
              {"blockType", nullptr},
              {"sectionPath", nullptr},
              {"page", nullptr},
              {"blockIndex", nullptr},
              {"lineStart", hit.line_number},
              {"lineEnd", hit.line_number},
              {"lineNumber", hit.line_number},
              {"contentOrigin", nullptr},
              {"ocrConfidence", nullptr},
              {"legalMetadata", nullptr},
              {"snippet", hit.snippet}};
}

// The scope summary without the advisor's id and name.
Json source_summary(const KnowledgeScope& scope) {
  Json answer = Json::object();
  add_scope_summary(answer, scope);
  answer.erase("advisorId");
  answer.erase("advisorName");
  return answer;
}

// "rebuilding" while a build runs, else the migration status, else
// "current"; "unknown" when the status cannot be read.
// From the index state's flags alone (the status's other members count
// the catalog's items and visual units, which this does not need).
std::string index_staleness(AppState& state) {
  auto flags = state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) {
    return std::pair{f.is_building, f.migration_status};
  });
  if (!flags.ok()) return "unknown";
  if (flags->first) return "rebuilding";
  if (flags->second) return *flags->second;
  return "current";
}

Result<Json> indexed_search(AppState& state, SqliteConnection& db, const KnowledgeScope& scope, const Json& arguments,
                            const std::string& query, const QueryCues& cues, const Json& profile, bool hybrid) {
  ZARVO_TRY_ASSIGN(std::string pattern_text, knowledge_search_pattern(scope, arguments));
  ZARVO_TRY_ASSIGN(GlobPattern pattern, compile_knowledge_pattern(pattern_text));
  BlockSearchRequest request;
  request.source_id = *scope.source_id;
  request.query = query;
  request.path_matches = [&pattern](std::string_view path) { return pattern.matches(path); };
  request.limit = json_bounded_usize(arguments, "limit", kSearchDefaultLimit, kSearchMaxLimit);
  request.snippet_length = json_bounded_usize(arguments, "snippetChars", kSnippetDefault, kSnippetMax);
  request.hybrid = hybrid;
  ZARVO_TRY_ASSIGN(auto blocks, search_document_blocks(state, db, request));
  ZARVO_TRY_ASSIGN(EvidencePack evidence, build_evidence_pack(state, db, blocks, query, hybrid, cues));
  const std::string mode = hybrid ? "indexed-blocks-hybrid" : "indexed-blocks-lexical";
  Json plan = build_retrieval_plan(profile, hybrid, mode);
  plan["indexStaleness"] = index_staleness(state);
  // The log takes the plan, hits and pack, and the answer takes them back
  // after it: they are not copied.
  RetrievalRunLog run{*scope.source_id,         scope.source_name,       query, mode, profile, std::move(plan),
                      std::move(evidence.hits), std::move(evidence.pack)};
  ZARVO_TRY_ASSIGN(std::string run_id, log_retrieval_run(db, run));
  Json answer = source_summary(scope);
  answer["pattern"] = pattern_text;
  answer["query"] = query;
  answer["auditRun"] = run_id;
  answer["queryProfile"] = profile;
  answer["queryPlan"] = std::move(run.query_plan);
  answer["searchMode"] = mode;
  answer["totalMatches"] = blocks.size();
  answer["hits"] = Json(std::move(run.hits));
  answer["evidencePack"] = std::move(run.evidence_pack);
  return answer;
}

Result<Json> search_document_source(AppState& state, const KnowledgeScope& scope, const Json& arguments,
                                    const std::string& query) {
  if (!scope.source_id) return make_error("document source id is missing");
  const QueryCues cues = detect_query_cues(query);
  bool hybrid = cues.recommended_retrieval_mode == RetrievalMode::hybrid;
  if (auto mode = json_non_empty_string(arguments, "retrievalMode")) {
    const std::string lower = text_ascii_lower(*mode);
    if (lower == "hybrid") hybrid = true;
    if (lower == "lexical") hybrid = false;
  }
  const Json profile = build_query_profile(cues);
  {
    // One catalog connection serves the indexed search from its first read
    // to its log: each step opening its own checked the workspace's folders
    // and the catalog's schema again. The file search below holds none.
    ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
    ZARVO_TRY_ASSIGN(bool indexed, source_has_blocks_on(db, *scope.source_id));
    if (indexed) return indexed_search(state, db, scope, arguments, query, cues, profile, hybrid);
  }

  ZARVO_TRY_ASSIGN(LineSearchRun run, run_line_search(scope, arguments, query));
  Json hits = Json::array();
  for (const KnowledgeLineHit& hit : run.hits) hits.push_back(source_file_hit(scope, run.files[hit.file], hit));
  Json answer = source_summary(scope);
  answer["pattern"] = run.pattern;
  answer["query"] = query;
  answer["queryProfile"] = profile;
  answer["queryPlan"] = build_retrieval_plan(profile, hybrid, "filesystem-fallback");
  answer["searchMode"] = "filesystem-fallback";
  answer["totalMatches"] = run.hits.size();
  answer["hits"] = std::move(hits);
  return answer;
}

}  // namespace

Result<Json> knowledge_search(AppState& state, const std::optional<std::string>& session_id, const Json& arguments) {
  ZARVO_TRY_ASSIGN(KnowledgeScope scope, resolve_knowledge_scope(state, session_id, arguments));
  auto query = json_non_empty_string(arguments, "query");
  if (!query) return make_error(std::string(kRequiresQuery));
  if (scope.source_id) return search_document_source(state, scope, arguments, *query);

  ZARVO_TRY_ASSIGN(LineSearchRun run, run_line_search(scope, arguments, *query));
  Json hits = Json::array();
  for (const KnowledgeLineHit& hit : run.hits) hits.push_back(workspace_hit(scope, run.files[hit.file], hit));
  Json answer = Json::object();
  add_scope_summary(answer, scope);
  answer["pattern"] = run.pattern;
  answer["query"] = *query;
  answer["totalMatches"] = run.hits.size();
  answer["hits"] = std::move(hits);
  ZARVO_TRY_STATUS(add_registered_sources_hint(state, answer, scope));
  return answer;
}

}  // namespace zarvo
