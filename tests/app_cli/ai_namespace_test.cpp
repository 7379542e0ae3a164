// The ai namespace over a recording chain: the model source each check
// sends (options over payload texts, blanks absent), the roles list's empty
// payload, and the texts answered before any channel.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"

namespace zarvo {
namespace {

using AiTool = testing::RecordingNamespace;

TEST_F(AiTool, EachVerbSendsItsModelSource) {
  const testing::SendCase cases[] = {
      {"ai roles-list --x 1", Json{{"baseURL", "u"}}, R"(ai:roles:list {})"},
      {"ai detect-protocol", nullptr, R"(ai:detect-protocol {"baseURL":"","presetId":null,"protocol":null})"},
      {"ai detect-protocol --base-url http://a", Json{{"baseURL", "http://b"}},
       R"(ai:detect-protocol {"baseURL":"http://a","presetId":null,"protocol":null})"},
      {"ai detect-protocol", Json{{"baseURL", "   "}, {"presetId", " p1 "}},
       R"(ai:detect-protocol {"baseURL":"","presetId":"p1","protocol":null})"},
      {"ai detect-protocol --protocol 3", Json{{"protocol", "openai"}},
       R"(ai:detect-protocol {"baseURL":"","presetId":null,"protocol":"3"})"},
      {"ai detect-protocol --baseURL x", Json{{"apiKey", "k"}, {"protocol", 4}},
       R"(ai:detect-protocol {"baseURL":"x","presetId":null,"protocol":null})"},
      {"ai test-connection", nullptr,
       R"(ai:test-connection {"apiKey":null,"baseURL":"","presetId":null,"protocol":null})"},
      {"ai test-connection --base-url u --api-key k --preset-id p", Json{{"apiKey", "other"}},
       R"(ai:test-connection {"apiKey":"k","baseURL":"u","presetId":"p","protocol":null})"},
      {"ai test-connection", Json{{"apiKey", " k2 "}, {"baseURL", " u2 "}},
       R"(ai:test-connection {"apiKey":"k2","baseURL":"u2","presetId":null,"protocol":null})"},
  };
  expect_sends(cases);
}

TEST_F(AiTool, TextsAnsweredBeforeAnyChannel) {
  const testing::RefusalCase cases[] = {
      {"ai Roles-List", nullptr, "unsupported ai action: Roles-List"},
      {"ai confirm-tool", nullptr, "unsupported ai action: confirm-tool"},
      {"ai detect-protocol --", nullptr, "invalid empty option"},
  };
  expect_refused(cases);
  auto help = run("ai");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("ai"));
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace zarvo
