// The block search's whole answers against tests/knowledge_index/golden/
// block_search_answers.jsonl, one line per search: the request, the ids
// found in order, and a digest of the exact text of every field of every
// result in order (and of what the rerank service was sent), over a table of
// queries (Latin and
// Chinese, rare and common, pieces of words, capitals, LIKE wildcards,
// expansions) at limits 1, 3 and 20, lexical and hybrid, with and without a
// path filter, and with the rerank service (what it was sent included). The
// library is large enough that common words fill the pool, the supplement
// meets few and many hits, and every ranking term varies; the file was
// written by the search before its reads were made cheaper, so any change of
// an answer shows as a failing line.
//
// After an intended change of the answers, rewrite the file and review its diff:
//   ZARVO_REGENERATE_GOLDEN=1 <build>/tests/knowledge_index_tests --gtest_filter='BlockSearchAnswers.*'
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/siphash13.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/document_block_writers.h"
#include "support/block_library.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/text_embedding.h"

namespace zarvo {
namespace {

const std::filesystem::path kGoldenPath =
    std::filesystem::path(ZARVO_SOURCE_DIR) / "tests" / "knowledge_index" / "golden" / "block_search_answers.jsonl";

bool regenerating() {
  const char* flag = std::getenv("ZARVO_REGENERATE_GOLDEN");
  return flag && std::string_view(flag) == "1";
}

// The shared library 160 times over (2,400 blocks), each block with its
// vector and ranking metadata that varies from block to block.
std::vector<DocumentBlockRecord> library() {
  std::vector<DocumentBlockRecord> blocks = testing::mixed_block_library(160);
  const char* const types[] = {"paragraph", "plain-text", "pdf-page", "image.figure", ""};
  const char* const languages[] = {"zh", "en", "multilingual", "EN-us"};
  const char* const document_types[] = {"law", "regulation", "case", "contract", "commentary", "general"};
  for (size_t i = 0; i < blocks.size(); ++i) {
    DocumentBlockRecord& b = blocks[i];
    const std::string n = std::to_string(i);
    b.semantic_vector_json = json_compact_text(Json(local_hash_embedding(b.text)));
    b.block_type = types[i % 5];
    if (i % 3 == 0) b.page = static_cast<int64_t>(i % 17);
    if (i % 4 != 3) b.language = languages[i % 4];
    if (i % 4 == 1) b.section_path_json = "[\"Part " + std::to_string(i % 6) + "\",\"Terms\"]";
    if (i % 7 == 0) {
      b.content_origin = "ocr";
      if (i % 2) b.ocr_confidence = 0.5 + static_cast<double>(i % 5) * 0.1;
    } else if (i % 11 == 0) {
      b.content_origin = "visual_llm";
      b.visual_unit_id = "unit-" + n;
    }
    if (i % 5 == 2) b.document_type = document_types[i % 6];
    if (i % 6 == 1) b.authority_level = static_cast<int64_t>(i % 9);
    if (i % 9 == 0) b.effective_date = "2001-02-03";
    if (i % 9 == 4) b.effective_date = "2999-01-01";
    if (i % 13 == 0) b.expiry_date = "2002-01-01";
    b.is_superseded = i % 19 == 0;
    if (i % 8 == 0) b.jurisdiction = "CN";
    if (i % 8 == 4) b.authority = "court " + std::to_string(i % 3);
    if (i % 2 == 0) b.file_extension = ".md";
    if (i % 10 == 0) b.source_document_id = "doc-" + std::to_string(i / 10);
    if (i % 6 == 0) b.evidence_refs_json = "[\"ref-" + n + "\"]";
    b.source_name = b.source_id == "src" ? "Library" : "Other";
    b.line_start = static_cast<int64_t>(i % 40);
    b.line_end = b.line_start + static_cast<int64_t>(i % 3);
  }
  return blocks;
}

const char* const kQueries[] = {
    // Common words that fill the pool, and Chinese ones.
    "contract",
    "the",
    "Contract",
    "CONTRACT",
    "合同",
    "违约责任",
    "劳动合同",
    "breach of contract",
    // Rare words and words met nowhere.
    "qzxv",
    "nothing at all",
    "保密期限",
    "同法",
    // Pieces of words the full-text lane cannot find, short and long.
    "con",
    "ontrac",
    "ntra",
    "合",
    "ab",
    "xt",
    "ocs",
    "docs",
    "notes",
    "guide",
    "指南",
    "ends with",
    // Capitals and letters beyond ASCII, wildcards, quotes, punctuation only.
    "école",
    "ÉCOLE",
    "Straße",
    "100%",
    "a_b",
    "a%b",
    "\"quoted\"",
    "?!",
    // Mixed and expanded.
    "contract 合同",
    "employment termination",
    "server manual page",
    "remedy",
    "Configuration /etc",
};

Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }
Json optional_json(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(); }
Json optional_json(const std::optional<double>& v) { return v ? Json(*v) : Json(); }

// Every field of a result, in the record's order.
Json result_json(const RankedDocumentBlock& r) {
  Json fields = Json::array();
  auto field = [&](const char* name, Json value) { fields.push_back(Json::array({name, std::move(value)})); };
  field("block_id", r.block_id);
  field("document_id", r.document_id);
  field("source_id", r.source_id);
  field("source_name", r.source_name);
  field("root_path", r.root_path);
  field("path", r.path);
  field("absolute_path", r.absolute_path);
  field("content_origin", r.content_origin);
  field("evidence_refs_json", r.evidence_refs_json);
  field("block_type", r.block_type);
  field("file_extension", optional_json(r.file_extension));
  field("title", optional_json(r.title));
  field("language", optional_json(r.language));
  field("visual_unit_id", optional_json(r.visual_unit_id));
  field("source_document_id", optional_json(r.source_document_id));
  field("jurisdiction", optional_json(r.jurisdiction));
  field("authority", optional_json(r.authority));
  field("effective_date", optional_json(r.effective_date));
  field("expiry_date", optional_json(r.expiry_date));
  field("document_type", optional_json(r.document_type));
  field("ocr_confidence", optional_json(r.ocr_confidence));
  field("authority_level", optional_json(r.authority_level));
  field("page", optional_json(r.page));
  field("block_index", r.block_index);
  field("line_start", r.line_start);
  field("line_end", r.line_end);
  field("is_superseded", r.is_superseded);
  field("section_path", r.section_path);
  field("snippet", r.snippet);
  field("retrieval_lanes", r.retrieval_lanes);
  field("lexical_score", r.lexical_score);
  field("bm25_score", r.bm25_score);
  field("semantic_score", r.semantic_score);
  field("fusion_score", r.fusion_score);
  field("language_match_score", r.language_match_score);
  field("legal_score", r.legal_score);
  field("rerank_score", r.rerank_score);
  field("total_score", r.total_score);
  return fields;
}

// Exact numbers: each double written with all the digits that read back as it.
std::string exact_text(const Json& value) { return value.dump(); }

// A search's line of the file, from its request and the whole answer.
std::string golden_line(const Json& request, const Json& whole) {
  Json ids = Json::array();
  if (whole.contains("answer"))
    for (const Json& result : whole["answer"]) ids.push_back(result[0][1]);
  SipHash13 digest;
  digest.write(exact_text(whole));
  return exact_text(Json{{"request", request}, {"ids", ids}, {"digest", digest.finish_hex()}});
}

struct Search {
  std::string source;
  std::string query;
  size_t limit;
  bool hybrid;
  bool docs_only;  // the path filter: paths under "docs/"
};

class BlockSearchAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(replace_all_document_blocks(*state, library()).ok());
  }

  // The request, and the answer (or error) with every field.
  std::pair<Json, Json> run(const Search& search) {
    BlockSearchRequest request;
    request.source_id = search.source;
    request.query = search.query;
    request.limit = search.limit;
    request.hybrid = search.hybrid;
    if (search.docs_only) request.path_matches = [](std::string_view path) { return path.rfind("docs/", 0) == 0; };
    Json asked{{"source", search.source},
               {"query", search.query},
               {"limit", search.limit},
               {"hybrid", search.hybrid},
               {"docsOnly", search.docs_only}};
    Json whole = Json::object();
    auto found = search_document_blocks(*state, request);
    if (found.ok()) {
      Json answer = Json::array();
      for (const RankedDocumentBlock& r : *found) answer.push_back(result_json(r));
      whole["answer"] = std::move(answer);
    } else {
      whole["error"] = found.error();
    }
    return {std::move(asked), std::move(whole)};
  }

  void add(const Search& search) {
    auto [asked, whole] = run(search);
    lines.push_back(golden_line(asked, whole));
    answers.push_back(exact_text(whole));
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  std::vector<std::string> lines, answers;
};

TEST_F(BlockSearchAnswers, EveryAnswerMatchesTheGoldenFile) {
  for (const char* query : kQueries)
    for (size_t limit : {1, 3, 20})
      for (bool hybrid : {false, true}) add({"src", query, limit, hybrid, false});
  for (const char* query : {"contract", "合同", "ontrac", "docs", "qzxv", "the"})
    for (size_t limit : {1, 20}) {
      add({"src", query, limit, false, true});
      add({"other", query, limit, true, false});
      add({"missing", query, limit, false, false});
    }

  // The rerank service scores each block by its id; its request is kept.
  httplib::Server server;
  std::mutex seen_mutex;
  Json seen;
  server.Post("/rerank", [&](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body);
    Json scores = Json::array();
    for (const Json& candidate : body["candidates"]) {
      const std::string id = candidate["blockId"];
      SipHash13 hash;
      hash.write(id);
      scores.push_back(Json{{"blockId", id}, {"score", static_cast<double>(hash.finish() % 7) / 5.0}});
    }
    res.set_content(Json{{"scores", scores}}.dump(), "application/json");
    std::lock_guard lock(seen_mutex);
    seen = std::move(body);
  });
  std::thread thread;
  const int port = testing::serve_on_loopback(server, thread);
  ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                store_settings(store)["rerank_endpoint"] = "http://127.0.0.1:" + std::to_string(port) + "/rerank";
                return true;
              }).ok());
  for (const char* query : {"contract", "合同", "ontrac", "qzxv"})
    for (size_t limit : {3, 20})
      for (bool hybrid : {false, true}) {
        {
          std::lock_guard lock(seen_mutex);
          seen = Json();
        }
        auto [asked, whole] = run({"src", query, limit, hybrid, false});
        std::lock_guard lock(seen_mutex);
        whole["rerankSent"] = seen;
        lines.push_back(golden_line(asked, whole));
        answers.push_back(exact_text(whole));
      }
  server.stop();
  thread.join();

  std::string built;
  for (const std::string& line : lines) built += line + "\n";
  if (regenerating()) {
    std::filesystem::create_directories(kGoldenPath.parent_path());
    std::ofstream out(kGoldenPath, std::ios::binary | std::ios::trunc);
    out << built;
    ASSERT_TRUE(out.good()) << kGoldenPath;
    GTEST_SKIP() << "rewrote " << kGoldenPath;
  }
  std::ifstream in(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << kGoldenPath << "; run with ZARVO_REGENERATE_GOLDEN=1";
  std::stringstream golden;
  golden << in.rdbuf();
  std::vector<std::string> expected;
  for (std::string line; std::getline(golden, line);) expected.push_back(line);
  ASSERT_EQ(lines.size(), expected.size());
  size_t answered = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1 << ", the whole answer now: " << answers[i];
    answered += answers[i].find("\"answer\":[[") != std::string::npos;
  }
  // Most searches find blocks, so the answers were compared on real rows.
  EXPECT_GT(answered, lines.size() * 2 / 3);
}

}  // namespace
}  // namespace zarvo
