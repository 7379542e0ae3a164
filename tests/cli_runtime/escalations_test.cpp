// Escalations over a real store: a pending escalation with its review docket
// and events, grant scopes, the "once" approval used once by racing runs,
// racing decisions applied once, denials and the docket body.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app_state/store_access.h"
#include "records/collab_records.h"
#include "commands/dispatch.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/escalations.h"
#include "helpers/child_process.h"
#include "helpers/shell_quoting.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class CliEscalations : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    environment.id = "cli-env-app-global";
    environment.workspace_root = "/ws";
  }
  CliExecuteRequest request(std::optional<std::string> session = std::string("s1"),
                            std::vector<std::string> argv = {"curl", "-s", "https://example.test"}) {
    CliExecuteRequest r;
    r.argv = std::move(argv);
    r.session_id = std::move(session);
    return r;
  }
  CliPolicyDecision run(const CliExecuteRequest& r) {
    const std::string id = new_cli_execution_id();
    auto decision = apply_cli_escalation_policy(*state, id, r, environment, "/ws");
    EXPECT_TRUE(decision.ok()) << decision.error();
    return decision.ok() ? *decision : CliPolicyDecision{};
  }
  std::string pending_id(const CliExecuteRequest& r) {
    auto decision = run(r);
    EXPECT_FALSE(decision.proceed);
    return decision.escalation ? decision.escalation->id : std::string();
  }
  std::vector<Json> runtime_events(const std::string& type) {
    std::vector<Json> out;
    for (const auto& event : sink->named("runtime:event")) {
      Json envelope = event.payload();
      if (envelope["eventType"] == type) out.push_back(envelope);
    }
    return out;
  }
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  CliEnvironmentRecord environment;
};

TEST_F(CliEscalations, NothingNeededProceeds) {
  for (int i = 0; i < 2; ++i) {
    auto decision = run(request(std::nullopt, {"ls", "-l"}));
    EXPECT_TRUE(decision.proceed);
    EXPECT_FALSE(decision.approved);
    EXPECT_FALSE(decision.escalation);
  }
  EXPECT_TRUE(with_store(*state, [](const AppStore& s) { return store_list<ReviewDocketRecord>(s).empty(); }).value());
}

TEST_F(CliEscalations, NetworkCommandWaitsWithADocket) {
  auto decision = run(request());
  ASSERT_TRUE(decision.escalation);
  const auto& escalation = *decision.escalation;
  EXPECT_FALSE(decision.proceed);
  EXPECT_TRUE(decision.permissions.network);
  EXPECT_EQ(escalation.id.rfind("cli-escalation-", 0), 0u);
  EXPECT_EQ(escalation.status, CliEscalationStatus::kPending);
  EXPECT_EQ(escalation.metadata["scopeOptions"], Json::array({"once", "session", "always"}));
  EXPECT_EQ(escalation.metadata["workspaceRoot"], "/ws");
  EXPECT_TRUE(escalation.metadata["toolId"].is_null());
  auto dockets = with_store(*state, [](const AppStore& s) { return store_list<ReviewDocketRecord>(s); }).value();
  ASSERT_EQ(dockets.size(), 1u);
  EXPECT_EQ(dockets[0].source_kind, "cli_escalation");
  EXPECT_EQ(dockets[0].source_id, escalation.id);
  EXPECT_EQ(dockets[0].title, "CLI 需要额外权限");
  // The card's lines for the request's other fields follow its words.
  EXPECT_EQ(dockets[0].body, "需要网络访问\n\n命令预览：\ncurl -s https://example.test\n工作目录：/ws");
  EXPECT_EQ(escalation.metadata["requestDetails"], Json::array({"工作目录：/ws"}));
  EXPECT_EQ(dockets[0].priority, "high");
  EXPECT_EQ(dockets[0].proposed_action["defaultScope"], "once");
  EXPECT_EQ(escalation.metadata["reviewDocketId"], dockets[0].id);
  EXPECT_EQ(find_cli_escalation(*state, escalation.id).value()->metadata["reviewDocketId"], dockets[0].id);
  ASSERT_EQ(runtime_events("runtime:review-docket-changed").size(), 1u);
  EXPECT_EQ(runtime_events("runtime:review-docket-changed")[0]["payload"]["docketId"], dockets[0].id);
  // The review view's list has it.
  auto listed = dispatch_ipc_channel(*state, "team-runtime:list-review-dockets", Json{{"status", "pending"}});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_NE(json_compact_text(*listed).find(dockets[0].id), std::string::npos) << json_compact_text(*listed);
  // Deciding it in the window approves the escalation through the CLI runtime's channels.
  auto decided = dispatch_ipc_channel(*state, "team-runtime:decide-review-docket",
                                      Json{{"docketId", dockets[0].id}, {"decision", "approved"}});
  ASSERT_TRUE(decided.ok()) << decided.error();
  EXPECT_EQ(find_cli_escalation(*state, escalation.id).value()->status, CliEscalationStatus::kApproved);
  EXPECT_EQ(find_cli_escalation(*state, escalation.id).value()->metadata["approvedScope"], "once");

  Json payload = cli_escalation_requested_payload(escalation);
  EXPECT_EQ(payload["reviewDocketId"], dockets[0].id);
  EXPECT_EQ(payload["reason"], "需要网络访问");
  EXPECT_TRUE(payload["createdAt"].is_number_integer());
  EXPECT_EQ(payload["title"], "CLI 需要额外权限");
  EXPECT_EQ(payload["requestDetails"], Json::array({"工作目录：/ws"}));
  // A command's request, not the person's own install.
  EXPECT_EQ(payload["personsInstall"], false);
  EXPECT_EQ(payload.size(), 13u);
}

TEST_F(CliEscalations, DocketBodyWithoutAPreview) {
  CliEscalationRequestRecord e;
  e.id = "cli-escalation-1";
  e.metadata = Json{{"description", " 需要网络访问 "}, {"commandPreview", "  "}};
  EXPECT_EQ(cli_escalation_docket_request(e)["body"], "需要网络访问");
  e.metadata = Json::object();
  Json request_body = cli_escalation_docket_request(e);
  EXPECT_EQ(request_body["summary"], "CLI 执行需要额外权限后才能继续。");
  EXPECT_EQ(request_body["evidenceRefs"], Json::array());
  EXPECT_EQ(request_body["options"].size(), 3u);
}

// The card's preview is the command as the shell reads it: each word that
// holds a space or a character the shell would take as more is quoted, so
// that sh and bash, given the preview, get the very words that will run.
TEST_F(CliEscalations, ThePreviewIsTheCommandAsTheShellReadsItBack) {
  const std::string url = "http://127.0.0.1:9/x";
  struct Case {
    std::vector<std::string> argv;
    std::string preview;
  };
  const std::vector<Case> cases = {
      {{"sh", "-c", "curl -sS $1", "x", url}, "sh -c 'curl -sS $1' x " + url},
      {{"sh", "-c", "curl " + url + " | tar xz"}, "sh -c 'curl " + url + " | tar xz'"},
      {{"curl", "-H", "X-Note: it's", url}, "curl -H 'X-Note: it'\\''s' " + url},
      {{"curl", "", url + "?a=1&b=2;c"}, "curl '' '" + url + "?a=1&b=2;c'"},
      {{"curl", "-o", "~/x", "$HOME", "`id`", "$(id)", url}, "curl -o '~/x' '$HOME' '`id`' '$(id)' " + url},
      {{"curl", "*.txt", "[ab]", "{a,b}", "!x", "#x", "a\\b", "\"q\"", url},
       "curl '*.txt' '[ab]' '{a,b}' '!x' '#x' 'a\\b' '\"q\"' " + url},
      {{"curl", "line\none", "tab\there", "报告 一.txt", "--data=a b", url},
       "curl 'line\none' 'tab\there' '报告 一.txt' '--data=a b' " + url},
      // A first word holding "=" would be an assignment to the shell.
      {{"X=1", "--opt=v", url}, "'X=1' --opt=v " + url},
      // So would a first word the shell reserves: "time" here is a program.
      {{"time", "curl", url}, "'time' curl " + url},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preview);
    auto decision = run(request("s-preview", c.argv));
    ASSERT_TRUE(decision.escalation);
    const Json& preview = decision.escalation->metadata["commandPreview"];
    EXPECT_EQ(preview, c.preview);
    EXPECT_EQ(cli_escalation_requested_payload(*decision.escalation)["commandPreview"], c.preview);
    EXPECT_NE(cli_escalation_docket_request(*decision.escalation)["body"].get<std::string>().find("命令预览：\n" +
                                                                                                  c.preview),
              std::string::npos);
    // Each shell hands the words it reads to printf, one to a line of NULs.
    for (const char* shell : {"/bin/sh", "/bin/bash"}) {
      ChildProcessRequest read_back;
      read_back.argv = {shell, "-c", "set -- " + preview.get<std::string>() + "\nprintf '%s\\0' \"$@\""};
      auto out = run_child_process(read_back);
      ASSERT_TRUE(out.ok()) << out.error();
      std::vector<std::string> words;
      for (size_t from = 0, nul; (nul = out->stdout_bytes.find('\0', from)) != std::string::npos; from = nul + 1)
        words.push_back(out->stdout_bytes.substr(from, nul - from));
      EXPECT_EQ(words, c.argv) << shell << ": " << out->stderr_bytes;
    }
  }
}

// A word holding a character that shows as nothing or moves the text around
// it (a bidi override or isolate, a zero width space, a carriage return, an
// escape sequence the page would take) is shown in bash's $'…' form with
// each such character as its escape, and bash reads the preview back to the
// bytes of the words that run. A name of the workspace on another line of
// the card is shown the same way.
TEST_F(CliEscalations, AnUnseenCharacterIsShownAsItsEscapeAndBashReadsItBack) {
  const std::string url = "http://127.0.0.1:9/x";
  struct Case {
    std::string word;
    std::string shown;
    // The working folder's line, where it differs from the word's form: a
    // line of the card is escaped part by part between its spaces.
    std::string folder = "";
  };
  const std::vector<Case> cases = {
      {"report\u202Efdp.sh", "$'report\\u202efdp.sh'"},
      {"a\u2066b\u2067c\u2068d\u2069e", "$'a\\u2066b\\u2067c\\u2068d\\u2069e'"},
      {"ex\u200Bample", "$'ex\\u200bample'"},
      {"line\rover", "$'line\\rover'"},
      {"\x1b[2K\x1b]0;t\x07", "$'\\e[2K\\e]0;t\\a'"},
      // DEL, a C1 control, U+200F and U+061C, a tag character, a byte that
      // is no UTF-8, and a hex digit after each escape read as itself.
      {"x\x7f"
       "a\u0085"
       "b\u200F"
       "c\u061C"
       "d\U000E0041"
       "e\xff"
       "f",
       "$'x\\x7fa\\u0085b\\u200fc\\u061cd\\U000e0041e\\xfff'"},
      // What the quotes would take: ' and \ escaped, a space, a line break
      // and CJK text as they are.
      {"it's a\\b\n报告\u202E", "$'it\\'s a\\\\b\n报告\\u202e'", "工作目录：/ws/it's $'a\\\\b\n报告\\u202e'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::vector<std::string> argv = {"curl", "-o", "x", c.word, url};
    // The working folder a card names, a folder of the workspace.
    auto decision = apply_cli_escalation_policy(*state, new_cli_execution_id(), request("s-unseen", argv), environment,
                                                "/ws/" + c.word);
    ASSERT_TRUE(decision.ok()) << decision.error();
    ASSERT_TRUE(decision->escalation);
    const Json& metadata = decision->escalation->metadata;
    EXPECT_EQ(metadata["commandPreview"], "curl -o x " + c.shown + " " + url);
    EXPECT_EQ(metadata["requestDetails"],
              Json::array({c.folder.empty() ? "工作目录：$'/ws/" + c.shown.substr(2) : c.folder}));
    for (const Json& line : metadata["permissionSummary"])
      EXPECT_FALSE(holds_unseen_character(line.get<std::string>())) << line;
    EXPECT_FALSE(holds_unseen_character(metadata["description"].get<std::string>()));

    // bash, in a UTF-8 locale as a person's terminal is, hands the words it
    // reads to printf, one to a line of NULs.
    ChildProcessRequest read_back;
    read_back.argv = {"/bin/bash", "-c",
                      "set -- " + metadata["commandPreview"].get<std::string>() + "\nprintf '%s\\0' \"$@\""};
    read_back.extra_env = {"LC_ALL=C.UTF-8"};
    auto out = run_child_process(read_back);
    ASSERT_TRUE(out.ok()) << out.error();
    std::vector<std::string> words;
    for (size_t from = 0, nul; (nul = out->stdout_bytes.find('\0', from)) != std::string::npos; from = nul + 1)
      words.push_back(out->stdout_bytes.substr(from, nul - from));
    EXPECT_EQ(words, argv) << out->stderr_bytes;
  }
}

TEST_F(CliEscalations, ScopesGrantWhereTheyShould) {
  const std::string once = pending_id(request("s1"));
  for (const char* bad : {"", "forever", "on ce"})
    EXPECT_EQ(approve_cli_escalation(*state, once, bad).error(), "scope must be one of once, session, always");
  auto approved = approve_cli_escalation(*state, once, " Once ").value();
  EXPECT_TRUE(approved.changed);
  EXPECT_EQ(approved.escalation.metadata["approvedScope"], "once");
  EXPECT_FALSE(approve_cli_escalation(*state, once, "always").value().changed);
  EXPECT_FALSE(resolve_cli_escalation(*state, once, false, std::nullopt, std::nullopt).value().changed);

  EXPECT_FALSE(run(request("s2")).proceed);  // another session
  auto used = run(request("s1"));
  EXPECT_TRUE(used.proceed && used.approved);
  EXPECT_EQ(used.escalation->id, once);
  EXPECT_TRUE(used.escalation->metadata["consumedAt"].is_number_integer());
  EXPECT_FALSE(run(request("s1")).proceed);  // used up

  const std::string session = pending_id(request("  "));
  ASSERT_TRUE(approve_cli_escalation(*state, session, "session").ok());
  EXPECT_TRUE(run(request(std::nullopt)).approved);  // both share "cli-runtime"
  EXPECT_TRUE(run(request("")).approved);
  EXPECT_FALSE(run(request("s3")).proceed);

  const std::string always = pending_id(request("s4"));
  ASSERT_TRUE(approve_cli_escalation(*state, always, "ALWAYS").ok());
  EXPECT_TRUE(run(request("s9")).approved);
  auto elsewhere = apply_cli_escalation_policy(*state, "x", request("s9"), environment, "/ws/other").value();
  EXPECT_FALSE(elsewhere.proceed);
}

// Variables of the request that make a program load other code are never
// covered by a grant made without them: the command asks again, for once
// only, and that approval covers only those variables.
TEST_F(CliEscalations, AGrantDoesNotCoverVariablesThatLoadCode) {
  const std::string session = pending_id(request("s1"));
  ASSERT_TRUE(approve_cli_escalation(*state, session, "session").ok());
  ASSERT_TRUE(run(request("s1")).approved);
  CliExecuteRequest loading = request("s1");
  loading.env["LD_PRELOAD"] = "/ws/planted.so";
  auto asked = run(loading);
  EXPECT_FALSE(asked.proceed);
  ASSERT_TRUE(asked.escalation);
  EXPECT_NE(asked.escalation->id, session);
  EXPECT_EQ(asked.escalation->metadata["scopeOptions"], Json::array({"once"}));
  ASSERT_TRUE(approve_cli_escalation(*state, asked.escalation->id, "once").ok());
  CliExecuteRequest other = loading;
  other.env["LD_PRELOAD"] = "/ws/other.so";
  EXPECT_FALSE(run(other).proceed);
  EXPECT_TRUE(run(loading).approved);
  EXPECT_FALSE(run(loading).proceed);
}

// A grant made while what the command runs could be pinned does not cover
// it once it cannot be (modules past what is looked at, beside the script):
// the command asks again, for once only.
TEST_F(CliEscalations, AGrantDoesNotCoverCodeThatCanNoLongerBePinned) {
  const std::filesystem::path ws = env.root() / "ws";
  testing::write_file(ws / "sub" / "app.js", "console.log(1)\n");
  const CliVariables vars{{"PATH", "/usr/bin:/bin"}};
  auto decide = [&] {
    CliExecuteRequest r = request("s1", {"node", (ws / "sub" / "app.js").string(), "https://example.test"});
    auto decision = apply_cli_escalation_policy(*state, new_cli_execution_id(), r, environment, ws.string(), &vars);
    EXPECT_TRUE(decision.ok()) << decision.error();
    return decision.ok() ? *decision : CliPolicyDecision{};
  };
  auto first = decide();
  ASSERT_TRUE(first.escalation);
  ASSERT_TRUE(approve_cli_escalation(*state, first.escalation->id, "session").ok());
  ASSERT_TRUE(decide().approved);
  for (int i = 0; i < 4100; ++i) testing::write_file(ws / "node_modules" / ("m" + std::to_string(i) + ".js"), "");
  auto asked = decide();
  EXPECT_FALSE(asked.proceed);
  ASSERT_TRUE(asked.escalation);
  EXPECT_EQ(asked.escalation->metadata["scopeOptions"], Json::array({"once"}));
}

TEST_F(CliEscalations, OnceIsUsedOnceByRacingRuns) {
  const std::string id = pending_id(request("s1"));
  ASSERT_TRUE(approve_cli_escalation(*state, id, "once").ok());
  std::atomic<int> approved{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      auto decision = apply_cli_escalation_policy(*state, new_cli_execution_id(), request("s1"), environment, "/ws");
      if (decision.ok() && decision->approved) ++approved;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(approved.load(), 1);
}

TEST_F(CliEscalations, RacingDecisionsApplyOnce) {
  const std::string id = pending_id(request("s1"));
  std::atomic<int> changed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      auto resolved = i % 2 ? approve_cli_escalation(*state, id, "session")
                            : resolve_cli_escalation(*state, id, false, std::nullopt, std::string("no"));
      if (resolved.ok() && resolved->changed) ++changed;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(changed.load(), 1);
}

TEST_F(CliEscalations, DecisionsMoveTheWaitingExecution) {
  auto decision = run(request("s1"));
  CliExecutionRecord waiting;
  waiting.id = decision.escalation->execution_id;
  waiting.status = CliExecutionStatus::kAwaitingEscalation;
  waiting.metadata = Json{{"keep", 1}};
  ASSERT_TRUE(store_cli_execution(*state, waiting).ok());
  auto approved = approve_cli_escalation(*state, decision.escalation->id, "session").value();
  ASSERT_TRUE(approved.execution);
  EXPECT_EQ(approved.execution->status, CliExecutionStatus::kPending);
  EXPECT_EQ(approved.execution->metadata["keep"], 1);
  EXPECT_EQ(approved.execution->metadata["escalationStatus"], "approved");
  EXPECT_EQ(approved.execution->metadata["escalationScope"], "session");
  EXPECT_EQ(cli_escalation_resolved_payload(approved.escalation)["summary"],
            "cli escalation approved; rerun execute to continue");

  struct Case {
    std::optional<std::string> note;
    std::string summary;
  };
  for (const Case& c :
       {Case{std::string("too risky"), "too risky"}, Case{std::string("   "), "cli escalation denied by user"},
        Case{std::string("cli escalation denied by user"), "cli escalation denied by user"}}) {
    auto pending = run(request("s5", {"wget", "x"}));
    CliExecutionRecord exec;
    exec.id = pending.escalation->execution_id;
    exec.status = CliExecutionStatus::kAwaitingEscalation;
    ASSERT_TRUE(store_cli_execution(*state, exec).ok());
    auto denied = resolve_cli_escalation(*state, pending.escalation->id, false, std::nullopt, c.note).value();
    EXPECT_EQ(denied.escalation.status, CliEscalationStatus::kDenied);
    EXPECT_EQ(denied.execution->status, CliExecutionStatus::kCancelled);
    EXPECT_TRUE(denied.execution->finished_at);
    EXPECT_EQ(denied.execution->metadata["escalationNote"], *c.note);
    EXPECT_EQ(cli_escalation_resolved_payload(denied.escalation)["summary"], c.summary);
    EXPECT_EQ(denied.escalation.metadata.contains("resolutionNote"),
              c.note->find_first_not_of(' ') != std::string::npos);
  }

  auto orphan = run(request("s6", {"gh", "x"}));
  auto without = approve_cli_escalation(*state, orphan.escalation->id, "once").value();
  EXPECT_TRUE(without.changed);
  EXPECT_FALSE(without.execution);
  EXPECT_EQ(approve_cli_escalation(*state, "cli-escalation-none", "once").error(),
            "cli escalation not found: cli-escalation-none");
}

}  // namespace
}  // namespace zarvo
