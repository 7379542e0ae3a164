// The permission policy's table of commands on Linux paths: which facts
// hold, the texts, rule codes and reason, the outside paths, and the
// fingerprint's bytes (the preview's quoting: escalations_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_runtime/policy.h"
#include "helpers/text_basics.h"
#include "helpers/file_hash.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

CliExecuteRequest request_of(std::vector<std::string> argv, std::map<std::string, std::string> env = {}) {
  CliExecuteRequest request;
  request.argv = std::move(argv);
  request.env = std::move(env);
  return request;
}

struct Facts {
  bool elevated = false, global = false, network = false;
  std::vector<std::string> outside;
};

TEST(CliPolicy, CommandTable) {
  testing::TempEnv env;
  const std::string home = env.home().string();
  struct Case {
    std::vector<std::string> argv;
    Facts facts;
    std::map<std::string, std::string> vars = {};
    std::optional<std::string> root = std::string("/ws");
    std::string cwd = "/ws/proj";
  };
  const std::vector<Case> cases = {
      {{"sudo", "ls"}, {true}},
      {{"SUDO", "rm", "-rf", "/tmp/x"}, {true, false, false, {"/tmp/x"}}},
      {{"sudo", "sudo", "ls"}, {true}},
      {{"/usr/bin/sudo", "ls"}, {}},
      {{"ls"}, {}},
      {{"echo", "hi"}, {}},
      {{"npm", "run", "build"}, {}},
      {{"curl", "-s", "https://example.test/x"}, {false, false, true}},
      {{"mytool", "fetch", "HTTPS://EXAMPLE.test"}, {false, false, true}},
      {{"mytool", "fetch", "ftp://example.test"}, {}},
      {{"git", "status"}, {}},
      {{"git", "pull"}, {false, false, true}},
      {{"git", "clone", "https://example.test/r.git"}, {false, false, true}},
      {{"npm", "install", "-g", "some-cli"}, {false, true, true}},
      {{"npm", "install", "some-cli"}, {false, false, true}},
      {{"npm", "-G", "install", "x"}, {false, false, true}},
      {{"go", "install", "./cmd/tool"}, {false, true, true}},
      {{"go", "install", "./cmd/tool"}, {false, false, true}, {{"GOBIN", "/bin-here"}}},
      {{"go", "install", "./cmd/tool"}, {false, true, true}, {{"GOBIN", "  "}}},
      {{"cargo", "install", "ripgrep", "--root", "/tools"}, {false, false, true}},
      {{"cargo", "install", "ripgrep", "--root"}, {false, true, true}},
      {{"cargo", "install", "ripgrep", "--root=/tools"}, {false, true, true}},
      {{"uv", "tool", "install", "ruff"}, {false, true, true}},
      {{"uv", "pip", "install", "x"}, {false, false, true}},
      {{"uv", "run", "x"}, {}},
      {{"yarn", "global", "add", "x"}, {false, true, true}},
      {{"yarn", "add", "x"}, {false, false, true}},
      {{"python3", "-m", "pip", "install", "x"}, {false, false, true}},
      {{"python", "-m", "pip", "download", "x"}, {false, false, true}},
      {{"python3", "-m", "http.server"}, {}},
      {{"cp", "a.txt", "../outside/b.txt"}, {}},
      {{"cp", "a.txt", "../../b.txt"}, {false, false, false, {"/b.txt"}}},
      {{"touch", "~/notes.txt"}, {false, false, false, {home + "/notes.txt"}}},
      {{"sed", "-i", "s/a/b/", "/etc/f"}, {false, false, false, {"/etc/f"}}},
      {{"sed", "s/a/b/", "/etc/f"}, {}},
      {{"chmod", "755", "/opt/f"}, {false, false, false, {"/opt/f"}}},
      {{"chmod", "755", "f"},
       {false, false, false, {"/elsewhere/755", "/elsewhere/f"}},
       {},
       std::string("/ws"),
       "/elsewhere"},
      {{"rm"}, {}},
      {{"cp"}, {}},
      {{}, {}},
      {{"rm", "/x"}, {}, {}, std::nullopt},
      {{"rm", "/ws2/x"}, {false, false, false, {"/ws2/x"}}},
      {{"mkdir", "/ws/proj/../../ws/new"}, {}},
      // A shell's command text needs what its programs need, each as if run
      // alone; a text the plain reading cannot take apart is read loosely.
      {{"sh", "-c", "curl -sS https://example.test/a.tgz | tar xz"}, {false, false, true}},
      {{"sh", "-c", "curl -sS example.test"}, {false, false, true}},
      {{"bash", "-lc", "cd sub && git pull"}, {false, false, true}},
      {{"sh", "-c", "u=$(cat u.txt); wget \"$u\""}, {false, false, true}},
      {{"sh", "-c", "sh -c 'npm install left-pad'"}, {false, false, true}},
      {{"sh", "-c", "ls -la && echo done"}, {}},
      {{"sh", "run.sh"}, {}},
      // A plain wrapper's program is the one the tables look at.
      {{"timeout", "20", "curl", "example.test"}, {false, false, true}},
      {{"nice", "-n", "5", "git", "fetch"}, {false, false, true}},
      {{"env", "LANG=C", "wget", "example.test"}, {false, false, true}},
  };
  for (const Case& c : cases) {
    const std::string label = join_texts(c.argv, " ");
    auto evaluation = evaluate_cli_escalation_need(request_of(c.argv, c.vars), c.root, c.cwd);
    const Facts& f = c.facts;
    if (!f.elevated && !f.global && !f.network && f.outside.empty()) {
      EXPECT_FALSE(evaluation) << label;
      continue;
    }
    ASSERT_TRUE(evaluation) << label;
    const auto& p = evaluation->requested_permissions;
    EXPECT_EQ(p.elevated_privilege, f.elevated) << label;
    EXPECT_EQ(p.global_install, f.global) << label;
    EXPECT_EQ(p.network, f.network) << label;
    EXPECT_EQ(p.write_outside_workspace, !f.outside.empty()) << label;
    EXPECT_EQ(p.paths, f.outside) << label;
    EXPECT_FALSE(p.sensitive_paths);
    EXPECT_EQ(evaluation->triggered_rules.size(), evaluation->permission_summary.size());
    EXPECT_EQ(evaluation->command_fingerprint.size(), 16u);
  }
}

TEST(CliPolicy, TextsReasonAndFingerprintBytes) {
  auto sudo = evaluate_cli_escalation_need(request_of({"sudo", "ls"}), std::string("/ws"), "/ws").value();
  EXPECT_EQ(sudo.description, "请求提升权限（sudo/doas）");
  EXPECT_EQ(sudo.triggered_rules, (std::vector<std::string>{"elevated-privilege"}));
  EXPECT_EQ(sudo.reason, CliEscalationReason::kElevatedPrivilege);
  EXPECT_EQ(sudo.workspace_root, "/ws");
  EXPECT_EQ(sudo.command_fingerprint, sha256_text_hex("sudo\x1fls/ws0001").substr(0, 16));

  auto all = evaluate_cli_escalation_need(request_of({"sudo", "npm", "install", "-g", "x", "/out/p"}),
                                          std::string("/ws"), "/ws")
                 .value();
  EXPECT_EQ(all.permission_summary.size(), 3u);
  EXPECT_EQ(all.description, "请求提升权限（sudo/doas）；将执行全局安装；需要网络访问");
  auto outside = evaluate_cli_escalation_need(request_of({"rm", "/a", "/b"}), std::string("/ws"), "/ws").value();
  EXPECT_EQ(outside.permission_summary, (std::vector<std::string>{"将写入工作区外路径: /a, /b"}));
  EXPECT_EQ(outside.triggered_rules, (std::vector<std::string>{"outside-workspace-write"}));
  EXPECT_EQ(outside.reason, CliEscalationReason::kPathOutsideWorkspace);
  EXPECT_EQ(outside.command_fingerprint, sha256_text_hex("rm\x1f/a\x1f/b/ws0100/a/b").substr(0, 16));
  auto network = evaluate_cli_escalation_need(request_of({"curl", "x"}), std::nullopt, "/ws").value();
  EXPECT_EQ(network.reason, CliEscalationReason::kNetworkAccess);
  EXPECT_FALSE(network.workspace_root);
  auto global = evaluate_cli_escalation_need(request_of({"cargo", "install", "x"}), std::nullopt, "/ws").value();
  EXPECT_EQ(global.reason, CliEscalationReason::kGlobalInstall);

  auto spaced = evaluate_cli_escalation_need(request_of({"sudo", "ls "}), std::string("/ws"), "/ws").value();
  EXPECT_NE(spaced.command_fingerprint, sudo.command_fingerprint);
  auto elsewhere = evaluate_cli_escalation_need(request_of({"sudo", "ls"}), std::string("/ws"), "/ws/a").value();
  EXPECT_NE(elsewhere.command_fingerprint, sudo.command_fingerprint);
  EXPECT_EQ(rule_codes_for_reasons({"other"}), (std::vector<std::string>{"policy-check"}));
}

// Every field of a request that changes what runs or where is a part of
// its fingerprint and a line of its card: the variables it sets (by name
// and value, the card naming only the names) and the commands its
// verification runs (words and folder); a rule that runs nothing is not.
TEST(CliPolicy, TheFingerprintCoversEveryFieldThatChangesWhatRuns) {
  auto fingerprint = [](const CliExecuteRequest& request) {
    return evaluate_cli_escalation_need(request, std::string("/ws"), "/ws").value().command_fingerprint;
  };
  auto with_rule = [](CliExecuteRequest request, const char* rule) {
    request.verification_rules.push_back(read_json_value_as<CliVerifyRule>(Json::parse(rule)).value());
    return request;
  };
  const CliExecuteRequest plain = request_of({"curl", "-s", "https://example.test"});
  // A request with none of them keeps the words' own fingerprint.
  EXPECT_EQ(fingerprint(plain), sha256_text_hex("curl\x1f-s\x1fhttps://example.test/ws1000").substr(0, 16));
  const char* check = R"({"type":"custom_command","argv":["python3","v.py"]})";
  struct Case {
    const char* what;
    CliExecuteRequest request;
  };
  const std::vector<Case> changed = {
      {"a variable the app knows to load nothing", request_of(plain.argv, {{"LANG", "C"}})},
      {"its value", request_of(plain.argv, {{"LANG", "C.UTF-8"}})},
      {"a verification command", with_rule(plain, check)},
      {"its folder", with_rule(plain, R"({"type":"custom_command","argv":["python3","v.py"],"cwd":"sub"})")},
      {"its words", with_rule(plain, R"({"type":"custom_command","argv":["python3","w.py"]})")},
  };
  std::vector<std::string> seen{fingerprint(plain)};
  for (const Case& c : changed) {
    const std::string got = fingerprint(c.request);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), got), seen.end()) << c.what;
    seen.push_back(got);
  }
  EXPECT_EQ(fingerprint(with_rule(plain, R"({"type":"exit_code","expected":0})")), fingerprint(plain));

  CliExecuteRequest shown = with_rule(request_of(plain.argv, {{"TOKEN", "s3cret"}, {"LANG", "C"}}), check);
  const auto details = evaluate_cli_escalation_need(shown, std::string("/ws"), "/ws").value().request_details;
  ASSERT_EQ(details.size(), 3u);
  EXPECT_EQ(details[0], "工作目录：/ws");
  EXPECT_EQ(details[1], "命令自带的环境变量：LANG、TOKEN");
  EXPECT_EQ(details[2].rfind("运行后的校验命令：python3 v.py。", 0), 0u) << details[2];
  for (const std::string& line : details) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST(CliPolicy, LexicalPaths) {
  EXPECT_EQ(normalize_path_lexically("/a/./b/../c"), "/a/c");
  EXPECT_EQ(normalize_path_lexically("/../a"), "/a");
  EXPECT_EQ(normalize_path_lexically("../a/../../b"), "../../b");
  EXPECT_TRUE(path_within_root("/ws", "/ws"));
  EXPECT_TRUE(path_within_root("/ws/a/../b", "/ws/"));
  EXPECT_FALSE(path_within_root("/ws2", "/ws"));
  EXPECT_FALSE(resolve_write_target("/ws", "-f"));
  EXPECT_FALSE(resolve_write_target("/ws", " "));
  EXPECT_FALSE(resolve_write_target("/ws", "https://x"));
  EXPECT_EQ(resolve_write_target("/ws", "a/../b"), "/ws/b");
}

}  // namespace
}  // namespace zarvo
