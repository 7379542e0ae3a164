// The references a chat send writes into its session for one turn are put
// back on every way out of the send: at the turn's end, on a failed step and
// when the send unwinds, once only; a member or session nobody has is not
// found.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/turn_metadata_guard.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class TurnMetadataGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
      s.chat_sessions.push_back({.id = "s", .title = "t", .updated_at = "1", .metadata = earlier});
      return true;
    }));
  }
  Json metadata() {
    return with_store(*state, [](const AppStore& s) { return s.chat_sessions.at(0).metadata.value_or(Json()); }).value();
  }
  void set_key(const std::string& key, Json value) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
      (*s.chat_sessions.at(0).metadata)[key] = std::move(value);
      return true;
    }));
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  Json earlier{{"keep", 1}, {"taskIntent", "old"}};
  TurnReferences named{.knowledge = {Json{{"k", 1}}}, .task_intent = std::string("video")};
};

TEST_F(TurnMetadataGuardTest, TheTurnsKeysGoBackOnEveryWayOut) {
  {
    TurnMetadataGuard guard(*state, "s");
    ASSERT_TRUE(guard.apply(named).ok());
    EXPECT_EQ(metadata()["taskIntent"], "video");
    EXPECT_EQ(metadata()["explicitKnowledgeRefs"], Json::array({Json{{"k", 1}}}));
  }  // a step failed: the send returned
  EXPECT_EQ(metadata(), earlier);

  EXPECT_THROW(
      {
        TurnMetadataGuard guard(*state, "s");
        ASSERT_TRUE(guard.apply(named).ok());
        throw std::runtime_error("a fault unwinds the send");
      },
      std::runtime_error);
  EXPECT_EQ(metadata(), earlier);

  // Put back when the turn ends, and only then: a key written afterwards
  // stays when the guard goes.
  {
    TurnMetadataGuard guard(*state, "s");
    ASSERT_TRUE(guard.apply(named).ok());
    ASSERT_TRUE(guard.restore().ok());
    EXPECT_EQ(metadata(), earlier);
    set_key("taskIntent", "later");
    EXPECT_TRUE(guard.restore().ok());
  }
  EXPECT_EQ(metadata()["taskIntent"], "later");

  // A turn that names nothing writes nothing, and puts nothing back.
  {
    TurnMetadataGuard guard(*state, "s");
    ASSERT_TRUE(guard.apply(TurnReferences{}).ok());
    set_key("taskIntent", "meanwhile");
  }
  EXPECT_EQ(metadata()["taskIntent"], "meanwhile");
}

TEST_F(TurnMetadataGuardTest, AMemberOrSessionNobodyHasIsNotFound) {
  struct Case {
    std::string session_id;
    TurnReferences references;
    std::string error;
  } cases[] = {
      {"s", TurnReferences{.member_id = std::string("ghost")}, "未找到 @ 成员：ghost"},
      {"gone", named, "未找到聊天会话：gone"},
  };
  for (const Case& c : cases) {
    TurnMetadataGuard guard(*state, c.session_id);
    Status applied = guard.apply(c.references);
    EXPECT_EQ(applied.error(), c.error);
    EXPECT_EQ(applied.error_kind(), ErrorKind::NotFound) << c.error;
  }
  EXPECT_EQ(metadata(), earlier);
}

}  // namespace
}  // namespace zarvo
