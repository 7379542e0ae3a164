// A grant covers every field of the request it was given for: a command
// granted the network for once, the session or always runs its verification
// command without it, whether the request carried that command when the
// person approved it or added it to the run sent again. A verification
// command that needs the network asks on a card of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/store_access.h"
#include "cli_channel_calls.h"
#include "cli_runtime/cli_store.h"
#include "commands/cli_runtime/cli_views.h"
#include "support/counting_listener.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A script that fetches from the listener when it can, as a verification
// command of the model's could; its address is in its text, not its words.
std::string fetching_script(const testing::CountingListener& listener) {
  return "import sys, urllib.request\n"
         "try:\n"
         "    urllib.request.urlopen('" +
         listener.url() +
         "?verify', timeout=10).read()\n"
         "    print('VERIFY-REACHED')\n"
         "except Exception as e:\n"
         "    print('VERIFY-OFFLINE', e)\n"
         "    sys.exit(3)\n";
}

// A home, a workspace with the script and the calls of one case: each case
// asks afresh, since a grant of an earlier one would cover it.
struct Bench {
  explicit Bench(const testing::CountingListener& listener) : listener(listener) {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    root = current_workspace_root(*state).value();
    testing::write_file(fs::path(root) / "v.py", fetching_script(listener));
  }
  ~Bench() { testing::wait_background_runs_end(); }

  Json execute(const Json& payload) {
    auto answer = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  }
  Json curl_request(bool with_rules) const {
    Json payload = {{"argv", {"curl", "-s", listener.url() + "?curl"}}, {"cwd", root}, {"sessionId", "s-fields"}};
    if (with_rules)
      payload["verificationRules"] =
          Json::array({Json{{"type", "custom_command"}, {"argv", {"/usr/bin/python3", root + "/v.py"}}}});
    return payload;
  }
  void approve(const Json& waiting, const std::string& scope) {
    testing::cli_done(*state, "cli-runtime:approve-escalation",
                      {{"escalationId", waiting["metadata"]["escalationId"]}, {"scope", scope}});
  }
  Json escalation_of(const Json& waiting) {
    auto found = find_cli_escalation(*state, waiting["metadata"]["escalationId"].get<std::string>());
    EXPECT_TRUE(found.ok() && *found);
    return found.ok() && *found ? (*found)->metadata : Json();
  }

  // What the verification commands of the run wrote.
  std::string verification_output(const std::string& execution_id) {
    return with_store(*state,
                      [&](const AppStore& s) {
                        std::string out;
                        for (const auto& v : store_list<CliVerificationRecord>(s))
                          if (v.execution_id == execution_id) out += v.detail.value("stdout", "");
                        return out;
                      })
        .value();
  }

  const testing::CountingListener& listener;
  testing::TempEnv env;
  testing::ScopedVariables variables;
  std::unique_ptr<AppState> state;
  std::string root;
};

// The cards that wait for the person.
std::vector<CliEscalationRequestRecord> pending_escalations(const AppState& state) {
  return with_store(state,
                    [](const AppStore& s) {
                      std::vector<CliEscalationRequestRecord> out;
                      for (const auto& e : store_list<CliEscalationRequestRecord>(s))
                        if (e.status == CliEscalationStatus::kPending) out.push_back(e);
                      return out;
                    })
      .value();
}

TEST(CliGrantFields, AVerificationCommandNeverTakesTheGrantedNetwork) {
  struct Case {
    const char* scope;
    bool rules_when_approved;  // else added to the request sent again
  };
  const std::vector<Case> cases = {{"once", true},  {"session", true},  {"always", true},
                                   {"once", false}, {"session", false}, {"always", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scope) + (c.rules_when_approved ? ", rules when approved" : ", rules added later"));
    const testing::CountingListener listener;
    Bench bench(listener);
    Json waiting = bench.execute(bench.curl_request(c.rules_when_approved));
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    if (c.rules_when_approved) {
      // The card names the verification command and the folder beside the
      // command's words.
      const std::string details = bench.escalation_of(waiting)["requestDetails"].dump();
      EXPECT_NE(details.find("v.py"), std::string::npos) << details;
      EXPECT_NE(details.find("工作目录"), std::string::npos) << details;
    }
    bench.approve(waiting, c.scope);
    Json ran = bench.execute(bench.curl_request(true));
    if (!c.rules_when_approved) {
      // The rules were not on the card the person approved: they ask again.
      ASSERT_EQ(ran["status"], "waiting-approval") << ran.dump();
      EXPECT_NE(bench.escalation_of(ran)["requestDetails"].dump().find("v.py"), std::string::npos);
      bench.approve(ran, c.scope);
      ran = bench.execute(bench.curl_request(true));
    }
    ASSERT_EQ(ran["status"], "completed") << ran.dump();
    EXPECT_EQ(ran["metadata"]["sandbox"]["allowNetwork"], true);
    EXPECT_NE(ran["stdoutText"].get<std::string>().find("listener-ok"), std::string::npos) << ran.dump();
    EXPECT_EQ(ran["verificationStatus"], "failed") << ran.dump();
    // It ran, offline.
    EXPECT_NE(bench.verification_output(ran["id"]).find("VERIFY-OFFLINE"), std::string::npos);
    if (std::string(c.scope) != "once") {
      // A grant beyond once covers the same request again, and its
      // verification command is still offline.
      Json again = bench.execute(bench.curl_request(true));
      ASSERT_EQ(again["status"], "completed") << again.dump();
      EXPECT_EQ(again["verificationStatus"], "failed") << again.dump();
    }
    const std::string heard = listener.heard();
    EXPECT_EQ(heard.find("?verify"), std::string::npos) << heard;
    EXPECT_NE(heard.find("?curl"), std::string::npos) << heard;
  }
}

TEST(CliGrantFields, AVerificationCommandThatNeedsTheNetworkAsksOnItsOwnCard) {
  const testing::CountingListener listener;
  Bench bench(listener);
  const std::string& root = bench.root;
  AppState* state = bench.state.get();
  Json payload = {{"argv", {"/bin/true"}}, {"cwd", root}, {"sessionId", "s-fields"}};
  const Json rule = {{"type", "custom_command"}, {"argv", {"curl", "-s", listener.url() + "?verify-curl"}}};
  payload["verificationRules"] = Json::array({rule});
  Json ran = bench.execute(payload);
  ASSERT_EQ(ran["status"], "completed") << ran.dump();
  EXPECT_EQ(ran["verificationStatus"], "failed") << ran.dump();
  EXPECT_EQ(listener.hits(), 0);
  // Its card is its own: the verification command, asking for the network.
  auto pending = pending_escalations(*state);
  ASSERT_EQ(pending.size(), 1u);
  // "?" is a pattern to the shell: the address is quoted as one word.
  EXPECT_EQ(pending[0].metadata["commandPreview"], "curl -s '" + listener.url() + "?verify-curl'");
  EXPECT_TRUE(pending[0].requested_permissions.network);
  testing::cli_done(*state, "cli-runtime:approve-escalation", Json{{"escalationId", pending[0].id}, {"scope", "once"}});
  // Verified again, it runs under that grant, once.
  Json verified =
      testing::cli_done(*state, "cli-runtime:verify", {{"executionId", ran["id"]}, {"rules", Json::array({rule})}});
  EXPECT_EQ(verified["status"], "passed") << verified.dump();
  EXPECT_EQ(listener.hits(), 1);
  Json unchanged =
      testing::cli_done(*state, "cli-runtime:verify", {{"executionId", ran["id"]}, {"rules", Json::array({rule})}});
  EXPECT_EQ(unchanged["status"], "failed") << unchanged.dump();
  EXPECT_EQ(listener.hits(), 1);
}

// The person's home is the workspace (chosen by an earlier build, before
// such a choice was refused), so the model's confined command wrote a
// `.curlrc` there. The person's approved verification `curl` starts as an
// approved run does, in a home of its own: nothing of that file is read.
TEST(CliGrantFields, AnApprovedVerificationCommandReadsNoConfigurationOfTheModels) {
  const testing::CountingListener listener;
  Bench bench(listener);
  const std::string& root = bench.root;
  AppState* state = bench.state.get();
  bench.variables.set("HOME", root);
  testing::write_file(fs::path(root) / ".curlrc", "url = \"" + listener.url() + "?curlrc-read\"\n");
  Json payload = {{"argv", {"/bin/true"}}, {"cwd", root}, {"sessionId", "s-fields"}};
  const Json rule = {{"type", "custom_command"}, {"argv", {"curl", "-s", listener.url() + "?verify-curl"}}};
  payload["verificationRules"] = Json::array({rule});
  Json ran = bench.execute(payload);
  ASSERT_EQ(ran["status"], "completed") << ran.dump();
  auto pending = pending_escalations(*state);
  ASSERT_EQ(pending.size(), 1u);
  testing::cli_done(*state, "cli-runtime:approve-escalation", Json{{"escalationId", pending[0].id}, {"scope", "once"}});
  Json verified =
      testing::cli_done(*state, "cli-runtime:verify", {{"executionId", ran["id"]}, {"rules", Json::array({rule})}});
  EXPECT_EQ(verified["status"], "passed") << verified.dump();
  const std::string heard = listener.heard();
  EXPECT_NE(heard.find("?verify-curl"), std::string::npos) << heard;
  EXPECT_EQ(heard.find("?curlrc-read"), std::string::npos) << "the model's .curlrc was read: " << heard;
}

}  // namespace
}  // namespace zarvo
