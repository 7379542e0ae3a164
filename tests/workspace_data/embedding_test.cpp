// Embeddings, the knowledge ranking and the two caches through their channel
// bodies on a real state, with an embedding service on 127.0.0.1.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/embedding/embedding_channels.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace_data/store_fixture.h"
#include "workspace/embedding_ranking.h"
#include "workspace/text_embedding.h"

namespace zarvo {
namespace {

TEST(LocalHashEmbedding, SlotsOfTheBytes) {
  std::vector<double> abc = local_hash_embedding("abc");
  ASSERT_EQ(abc.size(), 64u);
  for (size_t i = 0; i < abc.size(); ++i) {
    double expected = i == 1 ? 1 / std::sqrt(5.0) : i == 33 ? -2 / std::sqrt(5.0) : 0.0;
    EXPECT_NEAR(abc[i], expected, 1e-12) << i;
  }
  EXPECT_EQ(local_hash_embedding(""), std::vector<double>(64, 0.0));
  std::vector<double> unit = local_hash_embedding("数据 with ü");
  double sum = 0;
  for (double v : unit) sum += v * v;
  EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(CosineSimilarity, CommonLeadingPartOnly) {
  struct Case {
    std::vector<double> q, v;
    double score;
  };
  const Case cases[] = {
      {{1, 0}, {1, 0}, 1},
      {{1, 0}, {-2, 0}, -1},
      {{1, 1}, {1, 0}, 1 / std::sqrt(2.0)},
      {{1, 0, 0}, {1, 0, 0, 5, 5}, 1},  // the longer vector's tail is ignored
      {{}, {1, 2}, 0},
      {{0, 0}, {1, 2}, 0},
      {{1, 2}, {0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(cosine_similarity(c.q, c.v), c.score, 1e-12);
}

class EmbeddingService : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Post(R"(/v1/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Json body = Json::parse(req.body, nullptr, false);
      {
        std::lock_guard lock(mutex_);
        paths_.push_back(req.path);
        bodies_.push_back(body);
        auth_ = req.get_header_value("Authorization");
      }
      // The ranking must not hold the store lock across a request.
      if (state) store_readable_ = visit_store(*state, [](const AppStore&) {});
      std::string input = body.value("input", "");
      Json vector = reply_;
      if (vector.is_null()) vector = input.find("alpha") != std::string::npos ? Json{1, 0} : Json{0, 1};
      res.status = status_;
      res.set_content(json_compact_text(Json{{"data", {{{"embedding", vector}}}}}), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.set_idle_interval(0, 50000);  // stop() is seen within 50 ms
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  std::string base() { return "http://127.0.0.1:" + std::to_string(port_); }
  Json settings(std::string endpoint) {
    return Json{{"embedding_endpoint", std::move(endpoint)}, {"embedding_model", "embed-1"}, {"embedding_key", "k-1"}};
  }
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> paths_;
  std::vector<Json> bodies_;
  std::string auth_;
  int status_ = 200;
  Json reply_;
  bool store_readable_ = false;
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(EmbeddingService, RequestFormAndEndpointSpellings) {
  reply_ = Json{0.5, "x", 2};
  EXPECT_EQ(compute_text_embedding(settings(base() + "/v1/"), "hello"), (std::vector<double>{0.5, 2}));
  EXPECT_EQ(bodies_.back(), (Json{{"model", "embed-1"}, {"input", "hello"}}));
  EXPECT_EQ(auth_, "Bearer k-1");
  compute_text_embedding(settings(" " + base() + "/v1/embeddings/ "), "x");
  compute_text_embedding(Json{{"api_endpoint", base() + "/v1/other"}, {"embedding_model", "m"}}, "x");
  EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/embeddings", "/v1/embeddings", "/v1/other/embeddings"}));
}

TEST_F(EmbeddingService, LocalVectorWheneverTheServiceGivesNone) {
  const std::vector<double> local = local_hash_embedding("abc");
  Json no_model = settings(base() + "/v1");
  no_model.erase("embedding_model");
  EXPECT_EQ(compute_text_embedding(no_model, "abc"), local);
  EXPECT_TRUE(paths().empty());  // no model: no request at all

  reply_ = Json{"a", nullptr};
  EXPECT_EQ(compute_text_embedding(settings(base() + "/v1"), "abc"), local);
  reply_ = Json{1, 2};
  status_ = 500;
  EXPECT_EQ(compute_text_embedding(settings(base() + "/v1"), "abc"), local);
  EXPECT_EQ(paths().size(), 2u);
  // Nothing listens on the port any more.
  server_.stop();
  EXPECT_EQ(compute_text_embedding(settings(base() + "/v1"), "abc"), local);
}

TEST_F(EmbeddingService, RankingScoresEverySourceWithoutHoldingTheStore) {
  state = testing::make_test_app_state(env, settings(base() + "/v1"));
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    KnowledgeNoteRecord note;
    note.id = "n1";
    note.title = "plain";
    s.knowledge_notes.push_back(note);
    YoutubeVideoRecord video;
    video.id = "y1";
    video.title = "alpha video";
    s.youtube_videos.push_back(video);
    DocumentKnowledgeSourceRecord doc;
    doc.id = "d1";
    doc.kind = "folder";
    doc.name = "docs";
    doc.root_path = "/r";
    doc.sample_files = {"a.md", "b.md"};
    s.document_sources.push_back(doc);
    return true;
  }));
  auto answer = embedding_get_sorted_sources(*state, Json{{"embedding", {1, 0}}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json& sorted = (*answer)["sorted"];
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0],
            (Json{{"sourceId", "y1"}, {"score", 1.0}, {"meta", {{"kind", "youtube"}, {"title", "alpha video"}}}}));
  // Equal scores keep the corpus order: notes before documents.
  EXPECT_EQ(sorted[1]["sourceId"], "n1");
  EXPECT_EQ(sorted[1]["meta"], (Json{{"kind", "note"}, {"title", "plain"}}));
  EXPECT_EQ(sorted[2]["meta"], (Json{{"kind", "folder"}, {"title", "docs"}, {"rootPath", "/r"}}));
  EXPECT_TRUE(store_readable_);
  EXPECT_EQ(bodies_[2]["input"], "docs\n/r\na.md\nb.md");
  EXPECT_EQ(bodies_[0]["input"], "plain\n\n");

  // An empty query scores every source 0 and keeps the corpus order.
  answer = embedding_get_sorted_sources(*state, Json::array());
  ASSERT_TRUE(answer.ok());
  std::vector<std::string> order;
  for (const Json& s : (*answer)["sorted"]) {
    order.push_back(s["sourceId"]);
    EXPECT_EQ(s["score"], 0.0);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"n1", "y1", "d1"}));
}

class EmbeddingChannels : public testing::StoreFixture {
 protected:
};

TEST_F(EmbeddingChannels, ComputeWithoutServiceGivesTheLocalVector) {
  Json local = to_json_value(local_hash_embedding("abc"));
  EXPECT_EQ(ok(embedding_compute(*state, Json("abc"))), (Json{{"success", true}, {"embedding", local}}));
  EXPECT_EQ(ok(embedding_compute(*state, Json{{"text", " abc "}}))["embedding"], local);
  EXPECT_EQ(ok(embedding_compute(*state, Json{{"text", "   "}}))["embedding"], to_json_value(std::vector<double>(64)));
}

TEST_F(EmbeddingChannels, CachesAreKeyedByTheFirstMatch) {
  EXPECT_EQ(ok(embedding_get_manuscript_cache(*state, Json("a.md"))), (Json{{"success", true}, {"cached", nullptr}}));
  EXPECT_EQ(ok(embedding_save_manuscript_cache(
                *state, Json{{"filePath", "a.md"}, {"contentHash", "h1"}, {"embedding", {1, "x", 2.5}}})),
            (Json{{"success", true}}));
  ok(embedding_save_manuscript_cache(*state, Json{{"filePath", " a.md "}, {"contentHash", "h2"}, {"embedding", {3}}}));
  ok(embedding_save_manuscript_cache(*state, Json{{"contentHash", "h3"}}));
  AppStore s = store();
  ASSERT_EQ(s.embedding_cache.size(), 2u);
  EXPECT_EQ(s.embedding_cache[0].content_hash, "h2");
  EXPECT_EQ(s.embedding_cache[0].embedding, (std::vector<double>{3}));
  EXPECT_EQ(s.embedding_cache[1].file_path, "");  // an empty key is stored like any other
  Json cached = ok(embedding_get_manuscript_cache(*state, Json{{"filePath", "a.md"}}))["cached"];
  EXPECT_EQ(cached["contentHash"], "h2");
  EXPECT_EQ(cached["updatedAt"], s.embedding_cache[0].updated_at);

  Json empty_cache = ok(similarity_get_cache(*state, Json("m1")));
  EXPECT_EQ(empty_cache, (Json{{"success", true}, {"cache", nullptr}, {"currentKnowledgeVersion", "0:0:0:0"}}));
  ok(similarity_save_cache(*state, Json{{"manuscriptId", "m0"}}));
  ok(similarity_save_cache(
      *state, Json{{"manuscriptId", "m1"}, {"knowledgeVersion", "1:0:0:0"}, {"sortedIds", {" b", 1, "a"}}}));
  ok(similarity_save_cache(*state, Json{{"manuscriptId", "m1"}, {"contentHash", "c"}, {"sortedIds", {"z"}}}));
  s = store();
  ASSERT_EQ(s.similarity_cache.size(), 2u);
  EXPECT_EQ(s.similarity_cache[1].sorted_ids, (std::vector<std::string>{"z"}));
  EXPECT_EQ(s.similarity_cache[1].knowledge_version, "");
  EXPECT_EQ(ok(similarity_get_cache(*state, Json{{"manuscriptId", "m1"}}))["cache"]["contentHash"], "c");
}

TEST_F(EmbeddingChannels, KnowledgeVersionCountsTheFourLists) {
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.knowledge_notes.resize(12);
    s.knowledge_authors.resize(3);
    s.youtube_videos.resize(40);
    s.document_sources.resize(7);
    return true;
  }));
  EXPECT_EQ(ok(similarity_get_knowledge_version(*state, Json())), Json("12:3:40:7"));
  EXPECT_EQ(ok(similarity_get_cache(*state, Json()))["currentKnowledgeVersion"], "12:3:40:7");
}

TEST_F(EmbeddingChannels, IndexingAnswersWithoutEffectAndABrokenLockFailsTheStoreChannels) {
  EXPECT_EQ(ok(indexing_get_stats(*state, Json()))["isIndexing"], false);
  for (auto body : {indexing_clear_queue, indexing_remove_item, indexing_rebuild_all, indexing_rebuild_advisor})
    EXPECT_EQ(ok(body(*state, Json{{"id", "x"}})), (Json{{"success", true}}));
  state->store->mark_broken();
  for (auto body : {embedding_compute, embedding_get_sorted_sources, embedding_get_manuscript_cache,
                    embedding_save_manuscript_cache, similarity_get_cache, similarity_save_cache,
                    similarity_get_knowledge_version}) {
    auto answer = body(*state, Json::object());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "状态锁已损坏");
  }
}

}  // namespace
}  // namespace zarvo
