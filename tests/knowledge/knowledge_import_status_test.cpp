// The knowledge import status document: its bindings, counts and flags from
// the store, and how the channel and the daemon's GET routes answer it.
#include <gtest/gtest.h>

#include <cstdint>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "knowledge/knowledge_import_api.h"
#include "knowledge/knowledge_import_status.h"
#include "knowledge_index/catalog_store.h"
#include "records/archive_records.h"
#include "records/knowledge_records.h"
#include "records/space_record.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

ArchiveProfileRecord profile(std::string id, std::string platform, int64_t updated_at) {
  ArchiveProfileRecord p;
  p.id = std::move(id);
  p.name = p.id + "-name";
  p.platform = std::move(platform);
  p.updated_at = updated_at;
  return p;
}

KnowledgeAuthorRecord author(std::string id, std::string platform, int64_t notes,
                             std::optional<std::string> user_id = std::nullopt) {
  KnowledgeAuthorRecord a;
  a.id = std::move(id);
  a.name = a.id + "-name";
  a.platform = std::move(platform);
  a.note_count = notes;
  a.platform_user_id = std::move(user_id);
  return a;
}

Json describe(AppState& state, const AppStore& store, const Json& page = Json::object()) {
  return describe_knowledge_import_api(state, Json::object(), brand_workspace_status_or_error(state), page,
                                       kKnowledgeApiBodyBytes, kKnowledgeApiBatchItems, store);
}

class KnowledgeImportStatus : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  AppStore store() const {
    return with_store(*state, [](const AppStore& s) { return s; }).value();
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(KnowledgeImportStatus, ANewWorkspaceAndTheOnboardingFlag) {
  AppStore s = store();
  Json doc = describe(*state, s);
  EXPECT_EQ(doc["success"], true);
  EXPECT_EQ(doc["counts"], Json::parse(R"({"documentSources":0,"entries":0,"mediaAssets":0,"youtubeVideos":0})"));
  for (const char* platform : {"xiaohongshu", "douyin", "bilibili"})
    EXPECT_EQ(doc["platformAccounts"][platform], (Json{{"platform", platform},
                                                       {"bound", false},
                                                       {"source", nullptr},
                                                       {"profileId", nullptr},
                                                       {"username", nullptr},
                                                       {"id", nullptr}}));
  EXPECT_EQ(doc["accountBindingStatus"], "noAccountProfile");
  EXPECT_EQ(doc["connectionStatus"], "connected");
  EXPECT_EQ(doc["spaceOnboardingStatus"], Json::parse(R"({"open":false,"statusCode":"idle"})"));
  EXPECT_EQ(doc["limits"], Json::parse(R"({"batchItems":64,"bodyBytes":16777216})"));
  EXPECT_EQ(doc["capabilities"]["entryKinds"].size(), 28u);
  EXPECT_EQ(doc["capabilities"]["entryKinds"][0], "youtube-video");
  EXPECT_EQ(doc["routes"]["batchIngest"], "/api/knowledge/batch-ingest");
  // A fresh workspace has no primary brand; asking does not make one.
  EXPECT_EQ(doc["brandWorkspaceStatus"]["statusCode"], "brand_missing");
  EXPECT_EQ(doc["brandWorkspaceStatus"]["requiresInitialization"], true);
  EXPECT_EQ(describe(*state, s)["brandWorkspaceStatus"]["statusCode"], "brand_missing");

  ASSERT_TRUE(dispatch_ipc_channel(*state, "spaces:onboarding-state", Json{{"open", true}}).ok());
  doc = describe(*state, s);
  EXPECT_EQ(doc["connectionStatus"], "space_onboarding_open");
  EXPECT_EQ(doc["spaceOnboardingStatus"], Json::parse(R"({"open":true,"statusCode":"space_onboarding_open"})"));
  ASSERT_TRUE(dispatch_ipc_channel(*state, "spaces:onboarding-state", Json{{"open", false}}).ok());
  EXPECT_EQ(describe(*state, s)["connectionStatus"], "connected");

  s.active_space_id = "nowhere";
  EXPECT_EQ(describe(*state, s)["workspace"], Json::parse(R"({"id":"nowhere","name":"nowhere"})"));
}

TEST_F(KnowledgeImportStatus, BindingsFromProfilesAuthorsAndAccounts) {
  AppStore s = store();
  s.archive_profiles = {profile("p-xhs", "  XHS ", 5), profile("p-dy-old", "douyin", 1), profile("p-dy", "douyin", 9),
                        profile("p-dy-tie", "Douyin", 9)};
  s.knowledge_authors = {author("a-dy", "douyin", 50), author("a-bili-1", "bilibili", 3, "u1"),
                         author("a-bili-2", "哔哩哔哩", 3, "u2"), author("a-web", "web", 99)};
  Json doc = describe(*state, s);
  Json accounts = doc["platformAccounts"];
  EXPECT_EQ(accounts["xiaohongshu"]["source"], "archive_profile");
  EXPECT_EQ(accounts["xiaohongshu"]["profileId"], "p-xhs");
  EXPECT_TRUE(accounts["xiaohongshu"]["id"].is_null());
  // The newest archive profile wins, a later one among equals; over any author.
  EXPECT_EQ(accounts["douyin"]["profileId"], "p-dy-tie");
  // Authors with equal note counts: the later one, with its platform user id.
  EXPECT_EQ(accounts["bilibili"]["source"], "knowledge_author");
  EXPECT_EQ(accounts["bilibili"]["profileId"], "a-bili-2");
  EXPECT_EQ(accounts["bilibili"]["id"], "u2");
  EXPECT_EQ(doc["accountBindingStatus"], "hasAccountProfile");

  // A bound creator account wins over the store; an unbound one does not.
  Json from_accounts = {{"douyin",
                         {{"platform", "douyin"},
                          {"bound", true},
                          {"source", "account_profile"},
                          {"profileId", "acc"},
                          {"username", "me"},
                          {"id", "42"}}},
                        {"bilibili", {{"bound", "true"}}}};
  Json merged = merge_platform_accounts(from_accounts, knowledge_platform_accounts(s));
  EXPECT_EQ(merged["douyin"]["profileId"], "acc");
  EXPECT_EQ(merged["bilibili"]["profileId"], "a-bili-2");
  EXPECT_TRUE(merge_platform_accounts(Json::object(), Json::object())["douyin"].is_null());
}

TEST_F(KnowledgeImportStatus, AliasesAndCounts) {
  struct Case {
    std::string_view text;
    bool matches;
  };
  for (const Case& c : {Case{"xhs", true}, Case{" RedNote ", true}, Case{"XiaoHongShu", true}, Case{"", false},
                        Case{"   ", false}, Case{"xhs2", false}, Case{"web", false}})
    EXPECT_EQ(platform_matches_alias(c.text, {"xiaohongshu", "xhs", "rednote"}), c.matches) << c.text;
  EXPECT_TRUE(platform_matches_alias("b站", {"bilibili", "b站", "哔哩哔哩"}));
  EXPECT_TRUE(platform_matches_alias("B站", {"bilibili", "b站", "哔哩哔哩"}));

  AppStore s = store();
  s.media_assets.resize(2);
  Json page = Json::parse(R"({"kindCounts":{"redbook-note":3,"youtube-video":"7"}})");
  EXPECT_EQ(describe(*state, s, page)["counts"],
            Json::parse(R"({"documentSources":0,"entries":3,"mediaAssets":2,"youtubeVideos":0})"));
  page["kindCounts"]["redbook-note"] = uint64_t{1} << 63;  // beyond the signed range
  EXPECT_EQ(describe(*state, s, page)["counts"]["entries"], 0);
}

// The status counts the catalog's items by kind, the same way through the
// channel and the three GET routes.
TEST_F(KnowledgeImportStatus, ChannelAndRoutesAnswerAlike) {
  auto item = [](std::string id, std::string kind) {
    KnowledgeCatalogSummary summary;
    summary.item_id = std::move(id);
    summary.kind = std::move(kind);
    summary.title = "t";
    return summary;
  };
  ASSERT_TRUE(replace_knowledge_catalog(
                  *state, {item("a", "redbook-note"), item("b", "redbook-note"), item("c", "document-source")},
                  {{"/a", "a", "h", 1, 1, "note"}, {"/b", "b", "h", 1, 1, "note"}, {"/c", "c", "h", 1, 1, "source"}})
                  .ok());
  auto channel = dispatch_ipc_channel(*state, "knowledge:health", Json("ignored"));
  ASSERT_TRUE(channel.ok()) << channel.error();
  EXPECT_EQ(channel.value()["counts"],
            Json::parse(R"({"documentSources":1,"entries":2,"mediaAssets":0,"youtubeVideos":0})"));
  for (const char* path : {"/api/knowledge", "/api/knowledge/", "/api/knowledge/health"}) {
    KnowledgeApiAnswer answer = serve_knowledge_import_api(*state, "GET", path, "");
    EXPECT_EQ(answer.status, 200) << path;
    EXPECT_EQ(answer.body["counts"], channel.value()["counts"]) << path;
  }
  EXPECT_EQ(serve_knowledge_import_api(*state, "GET", "/api/knowledge/entries", "").status, 404);
}

}  // namespace
}  // namespace zarvo
