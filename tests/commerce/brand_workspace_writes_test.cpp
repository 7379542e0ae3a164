// Brand workspace writes through the real channels: saves that come
// together all succeed once, the AI index follows what a save changed,
// reads leave the database files as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commerce/brand_ai_index.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "json/json_prewritten.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

class BrandWorkspaceWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = workspace_root(*state).value();
    commerce = root / "assets/commerce";
  }
  Result<Json> send(std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  }
  Json call(std::string_view channel, const Json& payload) {
    auto answer = send(channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    // Answers written ahead as text are read as the trees they stand for.
    return answer.ok() ? json_with_prewritten_expanded(answer.value()) : Json();
  }
  int64_t count(const std::string& sql) {
    auto db = open_commerce_database(*state);
    EXPECT_TRUE(db.ok());
    auto q = SqliteStatement::prepare(*db, sql);
    EXPECT_TRUE(q.ok());
    EXPECT_TRUE(q->step().value());
    return q->lenient_integer(0);
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root, commerce;
};

TEST_F(BrandWorkspaceWrites, SixtySavesAtOnceAllSucceedOnce) {
  std::string base =
      call("brand-workspace:product:upsert", Json{{"id", "p-base"}, {"name", "底座"}})["product"]["product"]["id"];
  constexpr int kEach = 20;
  std::vector<Result<Json>> answers(3 * kEach, Result<Json>(Error{"not run"}));
  std::vector<std::thread> threads;
  for (int i = 0; i < kEach; ++i) {
    threads.emplace_back([&, i] {
      answers[i] = send("brand-workspace:brand:upsert", Json{{"name", "品牌" + std::to_string(i)}});
    });
    threads.emplace_back([&, i] {
      answers[kEach + i] = send("brand-workspace:product:upsert", Json{{"name", "商品" + std::to_string(i)},
                                                                       {"skus", Json::array({Json{{"name", "S"}}})}});
    });
    threads.emplace_back([&, i] {
      answers[2 * kEach + i] =
          send("brand-workspace:sku:upsert", Json{{"productId", base}, {"name", "规格" + std::to_string(i)}});
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> products;
  for (size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(answers[i].ok()) << i << ": " << answers[i].error();
    if (i >= kEach && i < 2 * kEach) products.insert(answers[i].value()["product"]["product"]["id"].get<std::string>());
  }
  EXPECT_EQ(products.size(), static_cast<size_t>(kEach));
  EXPECT_EQ(count("SELECT COUNT(*) FROM brand_records"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_records"), kEach + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus WHERE product_id = 'p-base'"), kEach);
  EXPECT_EQ(count("SELECT COUNT(*) FROM product_skus"), 2 * kEach);
  // Every product has its folder, and the index names them all.
  products.insert(base);
  std::string index = testing::read_file(commerce / "ai-index/brands.index.md");
  for (const auto& id : products) {
    EXPECT_TRUE(fs::exists(commerce / "products" / product_slug(id) / "product.json")) << id;
    EXPECT_NE(index.find("productId " + id + ";"), std::string::npos) << id;
  }
  EXPECT_NE(index.find(std::to_string(kEach + 1) + " 个商品"), std::string::npos) << index;
}

TEST_F(BrandWorkspaceWrites, ASaveRewritesOnlyTheFolderOfItsProduct) {
  call("brand-workspace:product:upsert", Json{{"id", "p-a"}, {"name", "甲"}});
  call("brand-workspace:product:upsert", Json{{"id", "p-b"}, {"name", "乙"}});
  fs::path a = commerce / "products" / product_slug("p-a") / "product.md";
  fs::path b = commerce / "products" / product_slug("p-b") / "product.md";
  std::string before_a = testing::read_file(a);
  testing::write_file(b, "kept");
  fs::create_directories(commerce / "products/stale");
  call("brand-workspace:sku:upsert", Json{{"productId", "p-a"}, {"name", "规格"}});
  EXPECT_NE(testing::read_file(a), before_a);
  EXPECT_NE(testing::read_file(a).find("- 规格"), std::string::npos);
  EXPECT_EQ(testing::read_file(b), "kept");
  EXPECT_FALSE(fs::exists(commerce / "products/stale"));
  // A folder that lost its files is written again by the next save.
  fs::remove_all(commerce / "products" / product_slug("p-b"));
  call("brand-workspace:sku:upsert", Json{{"productId", "p-a"}, {"name", "规格二"}});
  EXPECT_TRUE(fs::exists(commerce / "products" / product_slug("p-b") / "product.json"));
  // A brand save changes every product's document, and rewrites them all.
  call("brand-workspace:brand:upsert", Json{{"name", "新名"}});
  EXPECT_NE(testing::read_file(b).find("- brandName: 新名"), std::string::npos);
}

TEST_F(BrandWorkspaceWrites, ReadsLeaveTheDatabaseAsItWas) {
  call("brand-workspace:product:upsert", Json{{"id", "p-read"}, {"name", "读"}});
  const fs::path file = commerce / "commerce.sqlite";
  // The file's time is set back, so a write within the same tick shows.
  const auto past = fs::last_write_time(file) - std::chrono::hours(1);
  fs::last_write_time(file, past);
  const std::string bytes = testing::read_file(file);
  // The process keeps its connection between calls, so the write-ahead log
  // of the save above stays beside the file: the reads leave it as it was.
  const fs::path log = commerce / "commerce.sqlite-wal";
  const std::string log_bytes = fs::exists(log) ? testing::read_file(log) : "";
  const std::string updated = call("brand-workspace:get", Json::object())["brand"]["brand"]["updatedAt"];
  for (int i = 0; i < 3; ++i) {
    Json got = call("brand-workspace:get", Json::object());
    EXPECT_EQ(got["brand"]["brand"]["updatedAt"], updated);
    EXPECT_EQ(got["brand"]["products"].size(), 1u);
    EXPECT_EQ(call("brand-workspace:list", Json::object())["brands"].size(), 1u);
    EXPECT_EQ(call("brand-workspace:video-creators:list", Json::object())["creators"].size(), 0u);
  }
  EXPECT_EQ(fs::last_write_time(file), past);
  EXPECT_EQ(testing::read_file(file), bytes);
  EXPECT_EQ(fs::exists(log) ? testing::read_file(log) : "", log_bytes);
}

}  // namespace
}  // namespace zarvo
