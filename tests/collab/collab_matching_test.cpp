// Ranking members of a session for a piece of work.
#include <gtest/gtest.h>

#include "collab/collab_fixture.h"
#include "collab/collab_matching.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

using test::CollabFixture;

TEST(CollabMatching, Terms) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::string> terms;
  } cases[] = {
      {{"Write a 小红书 note"}, {"write", "小红书", "note"}},
      {{"long_form_copy"}, {"long", "form", "copy"}},
      {{"Copy-Writing"}, {"copy", "writing"}},
      {{"字（中文）写，作。好"}, {"中文"}},
      {{"a、b！c #tag"}, {"a、b！c", "#tag"}},
      {{"note", "NOTE"}, {"note"}},
  };
  for (const auto& c : cases) EXPECT_EQ(collect_match_terms(c.texts), c.terms) << c.texts[0];
}

Json candidate(const Json& result, const std::string& id) {
  for (const auto& entry : result["candidates"]) {
    if (entry["memberId"] == id) return entry;
  }
  return nullptr;
}

TEST(CollabMatching, ScoresReasonsAndOrder) {
  CollabFixture f;
  std::string s = f.session();
  std::string planner = f.member(s, Json{{"roleId", "planner"}, {"displayName", "B"}});
  std::string writer =
      f.member(s, Json{{"roleId", "executor"}, {"displayName", "A"}, {"capabilities", Json::array({"Copywriting"})}});
  std::string idle = f.member(s, Json{{"roleId", "executor"}, {"displayName", "C"}});
  std::string loaded =
      f.member(s, Json{{"displayName", "D"},
                       {"metadata", Json{{"agentCard", Json{{"capacity", Json{{"maxExecutorThreads", 2}}}}}}}});
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(
        collab_create_task(f.store, Json{{"sessionId", s}, {"memberId", loaded}, {"status", "in_progress"}}).ok());
  }
  ASSERT_TRUE(collab_create_task(f.store, Json{{"sessionId", s}, {"memberId", idle}, {"status", "todo"}}).ok());

  auto result = collab_match_members(f.store, Json{{"sessionId", s},
                                                   {"roleId", " Planner "},
                                                   {"limit", 100},
                                                   {"requiredCapabilities", Json::array({"copy"})}});
  ASSERT_TRUE(result.ok());
  Json p = candidate(*result, planner);
  EXPECT_EQ(p["reasons"][0], "role_exact");
  EXPECT_GE(p["score"].get<int64_t>(), 35);
  Json w = candidate(*result, writer);
  EXPECT_EQ(w["reasons"], Json::array({"capability:1"}));
  EXPECT_EQ(w["score"], 15);
  Json i = candidate(*result, idle);
  EXPECT_EQ(i["reasons"], Json::array({"fallback_available"}));
  EXPECT_EQ(i["score"], 0);
  Json d = candidate(*result, loaded);
  EXPECT_EQ(d["reasons"], Json::array({"capacity_full"}));
  EXPECT_EQ(d["maxExecutorThreads"], 2);
  EXPECT_EQ(d["score"], -100);
  EXPECT_EQ((*result)["candidates"].size(), 4u);
  EXPECT_EQ((*result)["candidates"][0]["memberId"], planner);
  EXPECT_EQ((*result)["candidates"].back()["memberId"], loaded);
  EXPECT_EQ((*result)["query"]["roleId"], "planner");

  // Avoided tasks count once per field, for both term lists.
  auto avoid = collab_match_members(f.store, Json{{"sessionId", s}, {"taskType", "brand"}, {"objective", "brand"}});
  EXPECT_EQ(candidate(*avoid, idle)["score"], -50);
  EXPECT_EQ(candidate(*avoid, idle)["reasons"], Json::array({"avoid_task:2"}));
  // Equal scores go by display name bytes.
  auto plain = collab_match_members(f.store, Json{{"sessionId", s}, {"limit", 0}});
  EXPECT_EQ((*plain)["candidates"][0]["displayName"], "A");
  EXPECT_EQ(collab_match_members(f.store, Json::object()).error(), "缺少 sessionId");
  EXPECT_EQ(collab_match_members(f.store, Json{{"sessionId", "x"}}).error(), "协作会话不存在");
}

}  // namespace
}  // namespace zarvo
