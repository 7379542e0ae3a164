// The block search on a real catalog: terms and expansions, the lanes, the
// first-stage score, the semantic lane, ranking terms, and the rerank against
// a server on 127.0.0.1.
#include <gtest/gtest.h>

#include <httplib.h>

#include <map>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "knowledge_index/block_ranking.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/text_embedding.h"

namespace zarvo {
namespace {

DocumentBlockRecord block(std::string id, std::string source, std::string path, std::string text) {
  DocumentBlockRecord b;
  b.block_id = std::move(id);
  b.document_id = b.block_id.substr(0, b.block_id.find('#'));
  b.source_id = std::move(source);
  b.root_path = "/r";
  b.relative_path = std::move(path);
  b.absolute_path = "/r/" + b.relative_path;
  b.normalized_text = normalize_search_text(text);
  b.semantic_vector_json = "[]";
  b.text = std::move(text);
  return b;
}

std::vector<std::string> ids_of(const std::vector<RankedDocumentBlock>& results) {
  std::vector<std::string> ids;
  for (const auto& r : results) ids.push_back(r.block_id);
  return ids;
}

TEST(BlockQueryTerms, WordsPairsAndExpansions) {
  EXPECT_EQ(block_query_terms(normalize_search_text("Breach of contract!")),
            (std::vector<std::string>{"breach", "contract", "of"}));
  EXPECT_EQ(block_query_terms("合同法"), (std::vector<std::string>{"合同", "合同法", "同法"}));
  EXPECT_EQ(block_query_terms("第3条"), (std::vector<std::string>{"3条", "第3", "第3条"}));
  EXPECT_TRUE(block_query_terms(normalize_search_text("?!…")).empty());
  BlockQueryTerms expanded = expand_query_terms("breach of contract", {"breach", "contract", "of"});
  EXPECT_EQ(expanded.expanded_terms, (std::vector<std::string>{"breach", "contract", "of", "协议", "合同", "违约"}));
  EXPECT_EQ(expand_query_terms("合同法", {"合同", "合同法", "同法"}).expanded_terms,
            (std::vector<std::string>{"agreement", "contract", "合同", "合同法", "同法"}));
  EXPECT_DOUBLE_EQ(vector_similarity({1, 0}, "[1, 0, 5]"), 1.0);
  EXPECT_DOUBLE_EQ(vector_similarity({1, 0}, "[]"), 0.0);
  EXPECT_DOUBLE_EQ(vector_similarity({1, 0}, "oops"), 0.0);
}

TEST(BlockRanking, TermsOfTheScore) {
  DocumentBlockCandidate law;
  law.document_type = "law";
  law.authority_level = 8;
  law.expiry_date = "2020-01-01";
  law.effective_date = "2019-01-01";
  EXPECT_DOUBLE_EQ(block_legal_score(law, "2026-03-05"), 10);
  law.is_superseded = true;
  EXPECT_DOUBLE_EQ(block_legal_score(law, "2026-03-05"), -8);
  law.document_type = "Law";
  law.is_superseded = false;
  EXPECT_DOUBLE_EQ(block_legal_score(law, "2026-03-05"), -6);
  EXPECT_DOUBLE_EQ(language_match_score(QueryLanguage::zh, std::string(" ZH-CN ")), 6);
  EXPECT_DOUBLE_EQ(language_match_score(QueryLanguage::mixed, std::string("multilingual")), 5);
  EXPECT_DOUBLE_EQ(language_match_score(QueryLanguage::zh, std::string("multilingual")), 2.5);
  EXPECT_DOUBLE_EQ(language_match_score(QueryLanguage::zh, std::string("fr")), 0);
  EXPECT_DOUBLE_EQ(block_quality_prior(false, "", "ocr", 0.95), 0.6);
  EXPECT_DOUBLE_EQ(block_quality_prior(false, "", "ocr", 0.75), 0.2);
  EXPECT_DOUBLE_EQ(block_quality_prior(false, "", "ocr", std::nullopt), -1);
  EXPECT_DOUBLE_EQ(block_quality_prior(true, "", "visual_llm", std::nullopt), 2.3);
  EXPECT_DOUBLE_EQ(block_quality_prior(false, "image.caption", "native", std::nullopt), 0.8);
  std::string text(100, 'x');
  text += "needle" + std::string(300, 'y');
  EXPECT_EQ(block_snippet(text, "needle", 220).size(), 220u);
  EXPECT_EQ(block_snippet(text, "needle", 220).substr(55, 6), "needle");  // starts at 100 - 55
  EXPECT_EQ(block_snippet("  short  ", "none", 220), "short");
  struct Timeout {
    Json value;
    uint64_t seconds;
  } timeouts[] = {{2, 5}, {"300", 120}, {" +45 ", 45}, {-3, 30}, {7.5, 30}, {"abc", 30}, {Json(), 30}};
  for (const Timeout& t : timeouts) {
    Json settings{{"rerank_endpoint", "http://x"}, {"rerank_timeout_seconds", t.value}};
    EXPECT_EQ(read_rerank_settings(settings)->timeout_seconds, t.seconds) << t.value;
  }
  Json second{{"rerank_endpoint", "  "}, {"cross_encoder_rerank_endpoint", " http://y "}};
  EXPECT_EQ(read_rerank_settings(second)->endpoint, "http://y");
  EXPECT_FALSE(read_rerank_settings(Json{{"rerank_endpoint", 3}}).has_value());
}

class BlockSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    DocumentBlockRecord vectored = block("v#0", "s", "notes/vec.md", "zzz unrelated words");
    vectored.semantic_vector_json = json_compact_text(Json(local_hash_embedding("labor")));
    ASSERT_TRUE(
        replace_all_document_blocks(*state,
                                    {block("a#0", "s", "docs/a.md", "Breach of contract is a serious matter."),
                                     block("b#0", "s", "docs/sub/b.md", "The contract was signed."),
                                     block("c#0", "s", "docs/c.md", "劳动合同的解除条件"),
                                     block("o#0", "other", "docs/o.md", "contract breach in another source"), vectored})
            .ok());
  }
  std::vector<RankedDocumentBlock> search(const std::string& query, bool hybrid = false,
                                          std::function<bool(std::string_view)> paths = {}) {
    BlockSearchRequest request;
    request.source_id = "s";
    request.query = query;
    request.hybrid = hybrid;
    request.path_matches = std::move(paths);
    auto results = search_document_blocks(*state, request);
    EXPECT_TRUE(results.ok()) << results.error();
    return results.ok() ? *results : std::vector<RankedDocumentBlock>{};
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(BlockSearchTest, LexicalOrderAndSourceFilter) {
  auto results = search("breach of contract");
  ASSERT_EQ(ids_of(results), (std::vector<std::string>{"a#0", "b#0"}));
  EXPECT_GT(results[0].total_score, results[1].total_score);
  EXPECT_EQ(results[0].retrieval_lanes.front(), "lexical");
  EXPECT_DOUBLE_EQ(results[0].fusion_score, 1.0 / 61);
  EXPECT_EQ(results[0].snippet, "Breach of contract is a serious matter.");
  EXPECT_EQ(ids_of(search("劳动合同")), (std::vector<std::string>{"c#0"}));
  EXPECT_TRUE(search("?!").empty());
  EXPECT_EQ(ids_of(
                search("contract", false, [](std::string_view p) { return p.find("sub/") == std::string_view::npos; })),
            (std::vector<std::string>{"a#0"}));
}

TEST_F(BlockSearchTest, HybridAddsExpansionsAndTheSemanticLane) {
  // "labor" only reaches the vectored block through its stored vector.
  auto lexical = search("labor");
  EXPECT_TRUE(lexical.empty());
  auto hybrid = search("labor", true);
  ASSERT_FALSE(hybrid.empty());
  EXPECT_EQ(hybrid[0].block_id, "v#0");
  EXPECT_EQ(hybrid[0].retrieval_lanes, (std::vector<std::string>{"semantic"}));
  EXPECT_DOUBLE_EQ(hybrid[0].lexical_score, 0);
}

TEST_F(BlockSearchTest, RerankAddsItsBonusAndSendsOnlySnippets) {
  httplib::Server server;
  Json seen;
  std::string authorization;
  server.Post("/rerank", [&](const httplib::Request& req, httplib::Response& res) {
    seen = Json::parse(req.body);
    authorization = req.get_header_value("Authorization");
    res.set_content(R"({"scores":[{"blockId":"b#0","score":3},{"blockId":12,"block_id":"a#0","score":1},
                     {"block_id":"a#0","relevance":-1}]})",
                    "application/json");
  });
  std::thread thread;
  int port = testing::serve_on_loopback(server, thread);
  ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                store_settings(store)["rerank_endpoint"] = "http://127.0.0.1:" + std::to_string(port) + "/rerank";
                store_settings(store)["rerank_api_key"] = "rk-secret";
                return true;
              }).ok());
  auto results = search("contract");
  server.stop();
  thread.join();
  ASSERT_EQ(ids_of(results), (std::vector<std::string>{"b#0", "a#0"}));
  EXPECT_EQ(results[0].retrieval_lanes.back(), "external-rerank");
  EXPECT_EQ(results[1].retrieval_lanes.back(), "external-rerank");  // a score of -1 adds nothing, still a lane
  EXPECT_EQ(authorization, "Bearer rk-secret");
  EXPECT_EQ(seen["query"], "contract");
  EXPECT_TRUE(seen["model"].is_null());
  ASSERT_EQ(seen["candidates"].size(), 2u);
  EXPECT_EQ(seen["candidates"][0].size(), 6u);
  // Each block sent out carries its snippet, as the kept ones do.
  std::map<std::string, std::string> sent;
  for (const Json& candidate : seen["candidates"]) sent[candidate["blockId"]] = candidate["text"];
  EXPECT_EQ(sent, (std::map<std::string, std::string>{{"a#0", "Breach of contract is a serious matter."},
                                                      {"b#0", "The contract was signed."}}));
  EXPECT_EQ(results[0].snippet, "The contract was signed.");
}

// The blocks the limit cuts away give the answer nothing; those it keeps
// carry their snippet and section path.
TEST_F(BlockSearchTest, KeptBlocksCarryTheirSnippetAndSectionPath) {
  DocumentBlockRecord sectioned = block("d#0", "s", "docs/d.md", "A contract under the second chapter.");
  sectioned.section_path_json = R"(["Chapter 2","Contracts"])";
  ASSERT_TRUE(replace_document_blocks(*state, {sectioned}, true).ok());
  BlockSearchRequest request;
  request.source_id = "s";
  request.query = "contract";
  request.limit = 2;
  request.snippet_length = 12;
  auto results = search_document_blocks(*state, request);
  ASSERT_TRUE(results.ok()) << results.error();
  ASSERT_EQ(results->size(), 2u);
  auto all = search("contract");
  ASSERT_GT(all.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*results)[i].block_id, all[i].block_id);
    EXPECT_FALSE((*results)[i].snippet.empty());
    EXPECT_LE((*results)[i].snippet.size(), 12u);
    EXPECT_EQ((*results)[i].section_path, all[i].section_path);
  }
  for (const RankedDocumentBlock& r : all)
    if (r.block_id == "d#0") {
      EXPECT_EQ(r.section_path, (std::vector<std::string>{"Chapter 2", "Contracts"}));
    }
}

}  // namespace
}  // namespace zarvo
