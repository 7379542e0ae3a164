// The chat and spaces namespaces over a recording chain: what each command
// sends, its required values (nothing sent without them) and its result.
#include <gtest/gtest.h>

#include "namespace_fixture.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

class Namespaces : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json&) override {
    if (channel == "chat:get-sessions") {
      Json sessions = Json::array();
      for (int i = 0; i < 60; ++i) sessions.push_back(Json{{"id", "c" + std::to_string(i)}});
      return Result<Json>(std::move(sessions));
    }
    if (channel == "spaces:list")
      return Result<Json>(Json{{"spaces", {{{"id", 7}}, {{"id", "my space"}, {"name", "M"}}, {{"id", "s1"}}}}});
    return Result<Json>(Json{{"sent", std::string(channel)}});
  }
  Result<Json> run(const std::string& command, const Json& payload = Json::object()) {
    return RecordingNamespace::run(command, payload);
  }
};

TEST_F(Namespaces, CommandsSendTheirChannelsWithTheirPayloads) {
  struct Case {
    const char* command;
    const char* sent;
  };
  const Case cases[] = {
      {"spaces list", "spaces:list {}"},
      {"spaces create \"New brand", "spaces:create {\"name\":\"New brand\"}"},
      {"spaces create --brand-name B", "spaces:create {\"name\":\"B\"}"},
      {"spaces rename s1 Newname", "spaces:rename {\"id\":\"s1\",\"name\":\"Newname\"}"},
      {"spaces rename --id s1 --name 3", "spaces:rename {\"id\":\"s1\",\"name\":\"3\"}"},
      {"spaces delete --space-id s1", "spaces:delete {\"id\":\"s1\"}"},
      {"spaces switch s2", "spaces:switch {\"spaceId\":\"s2\"}"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command);
    ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
    EXPECT_EQ(sent, std::vector<std::string>{c.sent}) << c.command;
  }
}

TEST_F(Namespaces, FailuresComeBeforeAnyChannel) {
  struct Case {
    const char* command;
    const char* error;
  };
  const Case cases[] = {
      {"spaces get", "spaces get requires --id"},
      {"spaces create", "spaces create requires --name"},
      {"spaces rename", "spaces rename requires --id"},
      {"spaces rename --id s1 Newname", "spaces rename requires --name"},
      {"spaces delete", "spaces delete requires --id"},
      {"spaces switch", "spaces switch requires --id"},
      {"spaces nope", "unsupported spaces action: nope"},
      {"spaces nope --", "invalid empty option"},
      {"chat foo", "unsupported chat action: foo"},
      {"chat sessions delete", "unsupported chat sessions action: delete"},
      {"chat sessions delete --", "invalid empty option"},
      {"chat sessions get", "chat sessions get requires --id"},
  };
  for (const Case& c : cases) {
    auto r = run(c.command);
    ASSERT_FALSE(r.ok()) << c.command;
    EXPECT_EQ(r.error(), c.error) << c.command;
  }
  EXPECT_TRUE(sent.empty());
}

TEST_F(Namespaces, HelpWithoutVerbs) {
  EXPECT_EQ(run("spaces").value(), app_cli_help("spaces"));
  EXPECT_EQ(run("chat").value(), app_cli_help("chat"));
  EXPECT_EQ(run("chat sessions").value(), app_cli_help("chat"));
}

TEST_F(Namespaces, LookupsFindByTextIdOrAnswerNotFound) {
  EXPECT_EQ(run("spaces get 'my space'").value(),
            (Json{{"space", {{"id", "my space"}, {"name", "M"}}}, {"success", true}}));
  EXPECT_EQ(run("spaces get my\\ space").value()["success"], true);
  EXPECT_EQ(run("spaces get --space-id 7").value(), (Json{{"space", nullptr}, {"success", false}}));
  EXPECT_EQ(run("chat sessions get --session-id c3").value(), (Json{{"session", {{"id", "c3"}}}, {"success", true}}));
  EXPECT_EQ(run("chat sessions get nope").value()["session"], nullptr);
}

TEST_F(Namespaces, ChatListTakesTheLimitRule) {
  struct Case {
    const char* command;
    Json payload;
    size_t count;
  };
  const Case cases[] = {
      {"chat sessions list", Json::object(), 20},
      {"chat sessions list --limit 100", Json::object(), 50},
      {"chat sessions list --limit 0", Json::object(), 1},
      {"chat sessions list --limit ' 7 '", Json{{"limit", 3}}, 7},
      {"chat sessions list", Json{{"limit", -4}}, 1},
      {"chat sessions list", Json{{"limit", 7.5}}, 20},
      {"chat sessions list", Json{{"limit", "5"}}, 20},
      {"chat sessions list", Json{{"limit", UINT64_C(18446744073709551615)}}, 20},
  };
  for (const Case& c : cases) {
    auto r = run(c.command, c.payload);
    ASSERT_TRUE(r.ok()) << c.command;
    EXPECT_EQ(r.value()["sessions"].size(), c.count) << c.command << " " << c.payload.dump();
    EXPECT_EQ(r.value()["success"], true);
  }
}

TEST(OptionReaders, ScalarsAndIntegers) {
  const Json options = {{"a", nullptr}, {"b", 5}, {"c", true}, {"d", " 12 "}, {"e", "1.5"}, {"f", 2.5}};
  EXPECT_EQ(first_scalar_field_as_text(options, {"a", "b"}), "5");
  EXPECT_EQ(first_scalar_field_as_text(options, {"c"}), "true");
  EXPECT_EQ(first_scalar_field_as_text(options, {"d"}), " 12 ");
  EXPECT_EQ(first_i64_field(options, {"a", "e", "f", "d"}), 12);
  EXPECT_EQ(first_i64_field(Json{{"x", "-3"}}, {"x"}), -3);
  EXPECT_EQ(first_i64_field(Json{{"x", "99999999999999999999"}}, {"x"}), std::nullopt);
}

}  // namespace
}  // namespace zarvo
