// The torvane namespace over a recording chain: the payload each verb
// builds (flags read strictly, required ids answered before any channel),
// the profile bundle reshaped by profile-read and profile-onboarding, the
// retired project list, and channel answers passed on unchanged.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"

namespace zarvo {
namespace {

class TorvaneTool : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "torvane:profile:get-bundle") {
      if (bundle_error) return Error{*bundle_error};
      return bundle;
    }
    return RecordingNamespace::answer(channel, payload);
  }
  Json bundle = Json::object();
  std::optional<std::string> bundle_error;
};

TEST_F(TorvaneTool, EachVerbSendsItsPayload) {
  const testing::SendCase cases[] = {
      {"torvane runner-status --x 1", Json{{"y", 2}}, "torvane:runner-status {}"},
      {"torvane runner-run-now", Json{{"y", 2}}, "torvane:runner-run-now {}"},
      {"torvane runner-stop", Json{{"y", 2}}, "torvane:runner-stop {}"},
      {"torvane task-stats", Json{{"y", 2}}, "torvane:task-stats {}"},
      {"torvane runner-start --intervalMinutes 30 --interval-minutes 5", Json{{"intervalMinutes", 15}},
       R"(torvane:runner-start {"interval-minutes":5,"intervalMinutes":15})"},
      {"torvane runner-set-config --enabled", nullptr, R"(torvane:runner-set-config {"enabled":true})"},
      {"torvane task-create --goal x", Json{{"intent", "daily"}}, R"(torvane:task-create {"intent":"daily"})"},
      {"torvane task-create --goal x", Json("text"), R"(torvane:task-create {"goal":"x"})"},
      {"torvane task-preview --goal x", nullptr, R"(torvane:task-preview {"goal":"x"})"},
      // The confirmation itself is the user's; discarding a draft is not.
      {"torvane task-confirm --draft-id d1 --confirm false", nullptr,
       R"(torvane:task-confirm {"confirm":false,"draftId":"d1"})"},
      {"torvane task-confirm --confirm no", Json{{"draftId", "  d1 "}, {"confirm", false}},
       R"(torvane:task-confirm {"confirm":false,"draftId":"d1"})"},
      {"torvane task-update --job-definition-id j1 --reason r", nullptr,
       R"(torvane:task-update {"jobDefinitionId":"j1","patch":{},"reason":"r"})"},
      {"torvane task-update", Json{{"jobDefinitionId", " j2 "}, {"reason", "late"}, {"patch", {1, 2}}},
       R"(torvane:task-update {"jobDefinitionId":"j2","patch":[1,2],"reason":"late"})"},
      {"torvane task-cancel --draft-id d1", nullptr, R"(torvane:task-cancel {"jobDefinitionId":"d1","reason":null})"},
      {"torvane task-cancel --draftId d1", Json{{"jobDefinitionId", "j1"}, {"reason", " stop "}},
       R"(torvane:task-cancel {"jobDefinitionId":"d1","reason":"stop"})"},
      {"torvane task-cancel", Json{{"jobDefinitionId", " "}, {"draftId", "d2"}},
       R"(torvane:task-cancel {"jobDefinitionId":"d2","reason":null})"},
      {"torvane task-list", nullptr, R"(torvane:task-list {"includeDrafts":true,"ownerScope":null})"},
      {"torvane task-list --owner-scope 12", nullptr, R"(torvane:task-list {"includeDrafts":true,"ownerScope":"12"})"},
      {"torvane task-list --include-drafts false", Json{{"includeDrafts", true}, {"ownerScope", " me "}},
       R"(torvane:task-list {"includeDrafts":false,"ownerScope":"me"})"},
      {"torvane task-list --include-drafts no", Json{{"includeDrafts", false}},
       R"(torvane:task-list {"includeDrafts":false,"ownerScope":null})"},
      {"torvane task-list --include-drafts 0", Json{{"includeDrafts", "false"}},
       R"(torvane:task-list {"includeDrafts":true,"ownerScope":null})"},
      {"torvane profile-update soul", Json{{"markdown", "  # Soul  "}},
       R"(torvane:profile:update-doc {"docType":"soul","markdown":"# Soul","reason":null})"},
      {"torvane profile-update --doc-type agent --markdown m --reason why", Json{{"reason", "ignored"}},
       R"(torvane:profile:update-doc {"docType":"agent","markdown":"m","reason":"why"})"},
      {"torvane profile-update --type identity", Json{{"markdown", "   "}},
       R"(torvane:profile:update-doc {"docType":"identity","markdown":"","reason":null})"},
      // The action's schema form: docType and reason in the payload.
      {"torvane profile-update", Json{{"docType", " soul "}, {"markdown", "m"}, {"reason", " why "}},
       R"(torvane:profile:update-doc {"docType":"soul","markdown":"m","reason":"why"})"},
      {"torvane profile-update agent", Json{{"docType", "soul"}, {"markdown", "m"}},
       R"(torvane:profile:update-doc {"docType":"agent","markdown":"m","reason":null})"},
  };
  expect_sends(cases);
}

TEST_F(TorvaneTool, TextsAnsweredBeforeAnyChannel) {
  const testing::RefusalCase cases[] = {
      {"torvane runner-status --", nullptr, "invalid empty option"},
      // A confirmation left to its default is the user's to give: refused
      // before the draft id is looked for.
      {"torvane task-confirm", nullptr, kUserOnlyApprovalText},
      {"torvane task-confirm --confirm false", nullptr, "torvane task-confirm requires --draft-id"},
      {"torvane task-confirm --confirm false", Json{{"draftId", "  "}}, "torvane task-confirm requires --draft-id"},
      {"torvane task-confirm --draft-id d1", nullptr, kUserOnlyApprovalText},
      {"torvane task-update --job-definition-id j1", nullptr, "torvane task-update requires --reason"},
      {"torvane task-update --reason r", nullptr, "torvane task-update requires --job-definition-id"},
      {"torvane task-cancel --reason r", Json{{"draftId", " "}}, "torvane task-cancel requires --job-definition-id"},
      {"torvane profile-update", Json{{"markdown", "m"}}, "torvane profile-update requires --doc-type"},
      {"torvane profile-update", Json{{"docType", "  "}, {"markdown", "m"}},
       "torvane profile-update requires --doc-type"},
      {"torvane Runner-Status", nullptr, "unsupported torvane action: Runner-Status"},
      {"torvane task-delete", nullptr, "unsupported torvane action: task-delete"},
  };
  expect_refused(cases);
  for (const char* verb : {"torvane projects", "torvane list-projects"}) {
    auto r = run(verb, Json{{"x", 1}});
    ASSERT_TRUE(r.ok()) << verb;
    EXPECT_EQ(r.value(), (Json{{"success", true}, {"projects", Json::array()}, {"deprecated", true}})) << verb;
  }
  auto help = run("torvane");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("torvane"));
  EXPECT_TRUE(sent.empty());
}

TEST_F(TorvaneTool, ProfileBundlePassesTheBundleUnchanged) {
  bundle = Json{{"files", {{"soul", "# soul"}}}, {"odd", 1}};
  auto r = run("torvane profile-bundle --doc-type soul", Json{{"y", 2}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), bundle);
  EXPECT_EQ(sent, std::vector<std::string>{"torvane:profile:get-bundle {}"});
}

TEST_F(TorvaneTool, ProfileReadPicksOneDocumentOfTheBundle) {
  bundle = Json{
      {"files", {{"soul", "# soul"}, {"agent", {{"md", "a"}}}, {"brandProfile", "# brand"}, {"identity", nullptr}}}};
  struct Case {
    std::string command;
    Json expected;
  };
  const Case cases[] = {
      {"torvane profile-read", {{"success", false}, {"docType", "user"}, {"content", nullptr}}},
      {"torvane profile-read soul", {{"success", true}, {"docType", "soul"}, {"content", "# soul"}}},
      {"torvane profile-read --doc-type agent", {{"success", true}, {"docType", "agent"}, {"content", {{"md", "a"}}}}},
      {"torvane profile-read --type brand-profile",
       {{"success", true}, {"docType", "brand-profile"}, {"content", "# brand"}}},
      {"torvane profile-read creator_profile",
       {{"success", true}, {"docType", "creator_profile"}, {"content", "# brand"}}},
      {"torvane profile-read identity", {{"success", false}, {"docType", "identity"}, {"content", nullptr}}},
      {"torvane profile-read Soul", {{"success", false}, {"docType", "Soul"}, {"content", nullptr}}},
      {"torvane profile-read --type 5", {{"success", false}, {"docType", "5"}, {"content", nullptr}}},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = run(c.command);
    ASSERT_TRUE(r.ok()) << c.command << ": " << r.error();
    EXPECT_EQ(r.value(), c.expected) << c.command;
    EXPECT_EQ(sent, std::vector<std::string>{"torvane:profile:get-bundle {}"}) << c.command;
  }
  // The action's schema form names the document in the payload.
  auto by_payload = run("torvane profile-read", Json{{"docType", "agent"}});
  ASSERT_TRUE(by_payload.ok()) << by_payload.error();
  EXPECT_EQ(by_payload.value(), (Json{{"success", true}, {"docType", "agent"}, {"content", {{"md", "a"}}}}));
  for (Json odd : {Json("text"), Json{{"files", "x"}}, Json{{"files", {{"soul", nullptr}}}}}) {
    bundle = odd;
    auto r = run("torvane profile-read soul");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), (Json{{"success", false}, {"docType", "soul"}, {"content", nullptr}})) << odd.dump();
  }
}

TEST_F(TorvaneTool, ProfileOnboardingReportsTheBundlesState) {
  struct Case {
    Json bundle;
    Json expected;
  };
  const Case cases[] = {
      {Json::object(), {{"success", false}, {"completed", false}, {"state", nullptr}}},
      {{{"onboardingState", {{"step", 2}}}}, {{"success", true}, {"completed", false}, {"state", {{"step", 2}}}}},
      {{{"onboardingState", {{"completedAt", "  "}}}},
       {{"success", true}, {"completed", false}, {"state", {{"completedAt", "  "}}}}},
      {{{"onboardingState", {{"completedAt", "2026-12-01"}}}},
       {{"success", true}, {"completed", true}, {"state", {{"completedAt", "2026-12-01"}}}}},
      {{{"onboardingState", {{"completedAt", 5}}}},
       {{"success", true}, {"completed", false}, {"state", {{"completedAt", 5}}}}},
      {{{"onboardingState", "done"}}, {{"success", true}, {"completed", false}, {"state", "done"}}},
      {Json::array(), {{"success", false}, {"completed", false}, {"state", nullptr}}},
  };
  for (const Case& c : cases) {
    bundle = c.bundle;
    auto r = run("torvane profile-onboarding");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), c.expected) << c.bundle.dump();
  }
}

TEST_F(TorvaneTool, ChannelErrorsPassUnchanged) {
  bundle_error = "画像不存在";
  for (const char* command : {"torvane profile-read soul", "torvane profile-onboarding", "torvane profile-bundle"}) {
    auto r = run(command);
    ASSERT_FALSE(r.ok()) << command;
    EXPECT_EQ(r.error(), "画像不存在") << command;
  }
  // A channel not yet on this build: the chain passes it on, and the
  // invoker's text is the answer.
  install_chain_taking_nothing();
  auto r = run("torvane task-update --job-definition-id j1 --reason r");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "workflow channel not handled: torvane:task-update");
}

}  // namespace
}  // namespace zarvo
