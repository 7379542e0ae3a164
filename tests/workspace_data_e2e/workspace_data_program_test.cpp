// The work item, archive, embedding, cache and indexing channels through the
// real program, in the order a person would use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_session.h"
#include "support/temp_env.h"
#include "workspace/text_embedding.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::reply_value;
using testing::TempEnv;

TEST(WorkspaceDataE2e, WorkItemsSeededListedAndUpdated) {
  TempEnv env;
  fs::path items = env.home() / ".zarvo" / "spaces" / "default" / "torvane" / "work-items";
  testing::write_file(items / "older.json", R"({"id":"older","title":"Older","updatedAt":"1700000000001"})");
  testing::write_file(items / "newer.json",
                      R"({"id":"newer","title":"Newer","status":"blocked","updatedAt":"1700000000002"})");
  HeadlessSession app(ZARVO_PROGRAM);

  Json listed = reply_value(app.invoke(1, "work:list", nullptr));
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], "newer");
  EXPECT_EQ(listed[1]["id"], "older");
  std::vector<std::string> ready;
  for (const Json& item : reply_value(app.invoke(2, "work:ready", nullptr))) ready.push_back(item["id"]);
  EXPECT_EQ(ready, (std::vector<std::string>{"older"}));

  Json updated = reply_value(app.invoke(3, "work:update", Json{{"id", " newer "}, {"status", "pending"}}));
  EXPECT_EQ(updated["success"], true);
  EXPECT_EQ(updated["item"]["effectiveStatus"], "ready");
  EXPECT_EQ(reply_value(app.invoke(4, "work:ready", nullptr))[0]["id"], "newer");
  EXPECT_EQ(reply_value(app.invoke(5, "work:update", Json{{"id", "missing"}})),
            (Json{{"success", false}, {"error", "工作项不存在"}}));
  EXPECT_EQ(app.finish(), 0);
}

TEST(WorkspaceDataE2e, ArchivesAndSamples) {
  TempEnv env;
  HeadlessSession app(ZARVO_PROGRAM);
  Json profile = reply_value(app.invoke(1, "archives:create", Json{{"name", "  账号 "}, {"toneTags", {" 冷静 ", ""}}}));
  std::string id = profile["id"];
  EXPECT_EQ(profile["name"], "账号");
  EXPECT_EQ(profile["toneTags"], (Json{"冷静"}));
  EXPECT_TRUE(profile["createdAt"].is_number_integer());

  std::string content(170, 'x');
  Json sample = reply_value(
      app.invoke(2, "archives:samples:create", Json{{"profileId", id}, {"content", content}, {"isFeatured", true}}));
  EXPECT_EQ(sample["excerpt"], std::string(160, 'x'));
  EXPECT_EQ(sample["isFeatured"], 1);
  Json event = app.wait_for([](const Json& line) { return line.value("event", "") == "archives:sample-created"; });
  EXPECT_EQ(event["payload"], (Json{{"profileId", id}}));

  Json unfeatured =
      reply_value(app.invoke(3, "archives:samples:update", Json{{"id", sample["id"]}, {"content", " y "}}));
  EXPECT_EQ(unfeatured["sample"]["isFeatured"], 0);
  EXPECT_EQ(unfeatured["sample"]["excerpt"], "y");
  EXPECT_EQ(reply_value(app.invoke(4, "archives:samples:list", Json(id))).size(), 1u);
  EXPECT_EQ(reply_value(app.invoke(5, "archives:update", Json{{"id", "nope"}})),
            (Json{{"success", false}, {"error", "档案不存在"}}));
  EXPECT_EQ(reply_value(app.invoke(6, "archives:delete", Json(id))), (Json{{"success", true}}));
  EXPECT_TRUE(reply_value(app.invoke(7, "archives:samples:list", Json(id))).empty());
  EXPECT_TRUE(reply_value(app.invoke(8, "archives:list", nullptr)).empty());
  EXPECT_EQ(app.finish(), 0);
}

TEST(WorkspaceDataE2e, EmbeddingsCachesAndIndexing) {
  TempEnv env;
  HeadlessSession app(ZARVO_PROGRAM);
  Json computed = reply_value(app.invoke(1, "embedding:compute", Json{{"text", "abc"}}));
  EXPECT_EQ(computed, (Json{{"success", true}, {"embedding", to_json_value(local_hash_embedding("abc"))}}));
  EXPECT_EQ(reply_value(app.invoke(2, "similarity:get-knowledge-version", nullptr)), Json("0:0:0:0"));

  for (int id : {3, 4})
    reply_value(app.invoke(id, "embedding:save-manuscript-cache",
                           Json{{"filePath", "a.md"}, {"contentHash", "h" + std::to_string(id)}, {"embedding", {id}}}));
  Json cached = reply_value(app.invoke(5, "embedding:get-manuscript-cache", Json("a.md")))["cached"];
  EXPECT_EQ(cached["contentHash"], "h4");
  EXPECT_EQ(cached["embedding"], (Json{4.0}));
  for (int id : {6, 7})
    reply_value(
        app.invoke(id, "similarity:save-cache", Json{{"manuscriptId", "m"}, {"sortedIds", {std::to_string(id)}}}));
  Json similarity = reply_value(app.invoke(8, "similarity:get-cache", Json{{"manuscriptId", "m"}}));
  EXPECT_EQ(similarity["cache"]["sortedIds"], (Json{"7"}));
  EXPECT_EQ(similarity["currentKnowledgeVersion"], "0:0:0:0");
  EXPECT_EQ(reply_value(app.invoke(9, "embedding:get-sorted-sources", Json{1, 0})),
            (Json{{"success", true}, {"sorted", Json::array()}}));

  EXPECT_EQ(reply_value(app.invoke(10, "indexing:get-stats", nullptr)),
            (Json{{"isIndexing", false},
                  {"totalQueueLength", 0},
                  {"activeItems", Json::array()},
                  {"queuedItems", Json::array()},
                  {"processedCount", 0},
                  {"totalStats", {{"vectors", 0}, {"documents", 0}}}}));
  EXPECT_EQ(reply_value(app.invoke(11, "indexing:rebuild-all", nullptr)), (Json{{"success", true}}));
  EXPECT_EQ(app.finish(), 0);

  // The saved store holds one record per key.
  Json stored = Json::parse(testing::read_file(env.app_data() / "zarvo-state.json"), nullptr, false);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["embeddingCache"].size(), 1u) << stored["embeddingCache"].dump();
  EXPECT_EQ(stored["similarityCache"].size(), 1u) << stored["similarityCache"].dump();
}

}  // namespace
}  // namespace zarvo
