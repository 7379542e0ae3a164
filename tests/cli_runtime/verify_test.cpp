// Verification over a real store and real log files: every rule kind's
// verdict and summary, stream choice, the overall verdicts, replacement of
// earlier records, errors that store nothing, and a custom command held to
// its execution's sandbox and policy.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/store_access.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/sandbox.h"
#include "cli_runtime/verify.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

CliVerifyRule rule(const char* json) { return read_json_value_as<CliVerifyRule>(Json::parse(json)).value(); }

class CliVerify : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    fs::create_directories(env.root() / "work" / "out");
    execution.id = "cli-exec-1";
    execution.status = CliExecutionStatus::kCompleted;
    execution.exit_code = 0;
    execution.cwd = (env.root() / "work").string();
    execution.stdout_path = (env.root() / "o.log").string();
    execution.stderr_path = (env.root() / "e.log").string();
    execution.metadata = Json{{"sandbox", Json{{"backend", "bwrap"},
                                               {"allowReadPaths", Json::array()},
                                               {"allowWritePaths", Json::array({execution.cwd})},
                                               {"allowNetwork", false}}}};
    logs("\n{\"a\": 1}\n\n", "");
    ASSERT_TRUE(store_cli_execution(*state, execution).ok());
  }
  void logs(const std::string& out, const std::string& err) {
    testing::write_file(*execution.stdout_path, out);
    testing::write_file(*execution.stderr_path, err);
  }
  size_t stored_records() {
    return with_store(*state, [](const AppStore& s) { return store_list<CliVerificationRecord>(s).size(); }).value();
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  CliExecutionRecord execution;
};

TEST_F(CliVerify, RuleKindsAndSummaries) {
  struct Case {
    const char* rule;
    CliVerificationStatus status;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {R"({"type":"exit_code"})", CliVerificationStatus::kPassed, "退出码校验通过：0"},
      {R"({"type":"exit_code","expected":2})", CliVerificationStatus::kFailed, "退出码校验失败：期望 2，实际 0"},
      {R"({"type":"file_exists","path":"out"})", CliVerificationStatus::kPassed, "产物存在：" + execution.cwd + "/out"},
      {R"({"type":"file_exists","path":"/nope/x"})", CliVerificationStatus::kFailed,
       "产物不在本次运行可写入的文件夹内，未检查：/nope/x"},
      {R"({"type":"file_exists","path":"gone"})", CliVerificationStatus::kFailed,
       "未找到产物：" + execution.cwd + "/gone"},
      {R"({"type":"output_contains","text":"\"a\""})", CliVerificationStatus::kPassed, "输出命中关键字：\"a\""},
      {R"({"type":"output_contains","text":"","stream":" STDERR "})", CliVerificationStatus::kPassed,
       "输出命中关键字："},
      {R"({"type":"output_contains","text":"a","stream":" STDERR "})", CliVerificationStatus::kFailed,
       "输出未命中关键字：a"},
      {R"({"type":"json_schema","required_keys":["a"]})", CliVerificationStatus::kPassed, "JSON 校验通过：1 个 key"},
      {R"({"type":"json_schema","required_keys":["a","b","c"]})", CliVerificationStatus::kFailed,
       "JSON 校验失败：缺少 key b, c"},
      {R"({"type":"json_schema","required_keys":[],"stream":"stderr"})", CliVerificationStatus::kFailed,
       "JSON 校验失败：输出不是合法 JSON 对象"},
      {R"({"type":"custom_command","argv":["/bin/sh","-c","test -d out"]})", CliVerificationStatus::kPassed,
       "自定义校验命令执行成功"},
      {R"({"type":"custom_command","argv":["/bin/sh","-c","exit 4"]})", CliVerificationStatus::kFailed,
       "自定义校验命令失败：退出码 4"},
  };
  CliVerifyContext context{state.get(), std::string("/ws")};
  for (const Case& c : cases) {
    auto record = evaluate_cli_verify_rule(context, execution, rule(c.rule), "\n{\"a\": 1}\n\n", "");
    ASSERT_TRUE(record.ok()) << c.rule << ": " << record.error();
    EXPECT_EQ(record->status, c.status) << c.rule;
    EXPECT_EQ(record->summary, c.summary) << c.rule;
    EXPECT_EQ(record->id.rfind("cli-verify-", 0), 0u);
  }
  EXPECT_EQ(select_output_stream("o", "", std::nullopt), "o");
  EXPECT_EQ(select_output_stream("", "e", std::string("both")), "e");
  EXPECT_EQ(select_output_stream("o", "e", std::nullopt), "o\ne");
  auto array =
      evaluate_cli_verify_rule(context, execution, rule(R"({"type":"json_schema","required_keys":[]})"), "[1, 2]", "");
  EXPECT_EQ(array->summary, "JSON 校验通过：0 个 key");
  CliExecutionRecord cancelled = execution;
  cancelled.exit_code.reset();
  auto unknown = evaluate_cli_verify_rule(context, cancelled, rule(R"({"type":"exit_code"})"), "", "");
  EXPECT_EQ(unknown->summary, "退出码校验失败：期望 0，实际 unknown");
  EXPECT_TRUE(unknown->detail["actual"].is_null());
}

// A product outside the run's folders: a confined run's rule fails without a
// look, whether a file stands there or not; a run in the person's
// unrestricted mode wrote where it liked, so its product is looked at.
TEST_F(CliVerify, AProductOutsideTheRunFoldersIsLookedAtOnlyForAnUnrestrictedRun) {
  const std::string made = (env.home() / "tmp" / "out-made.txt").string();
  const std::string missing = (env.home() / "tmp" / "never-made.txt").string();
  testing::write_file(made, "made");
  CliVerifyContext context{state.get(), execution.cwd};
  struct Case {
    CliExecutionMode mode;
    std::string path;
    CliVerificationStatus status;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {CliExecutionMode::kHostCompatible, made, CliVerificationStatus::kFailed,
       "产物不在本次运行可写入的文件夹内，未检查：" + made},
      {CliExecutionMode::kManaged, missing, CliVerificationStatus::kFailed,
       "产物不在本次运行可写入的文件夹内，未检查：" + missing},
      {CliExecutionMode::kUnrestricted, made, CliVerificationStatus::kPassed, "产物存在：" + made},
      {CliExecutionMode::kUnrestricted, missing, CliVerificationStatus::kFailed, "未找到产物：" + missing},
  };
  for (const Case& c : cases) {
    CliSandboxPolicy policy;
    policy.mode = c.mode;
    policy.backend = sandbox_is_confined(policy) ? "bwrap" : "none";
    policy.allow_write_paths = {execution.cwd};
    CliExecutionRecord ran = execution;
    ran.metadata = Json{{"sandbox", sandbox_policy_to_value(policy)}};
    const Json file_rule{{"type", "file_exists"}, {"path", c.path}};
    auto record = evaluate_cli_verify_rule(context, ran, rule(file_rule.dump().c_str()), "", "");
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record->status, c.status) << c.summary;
    EXPECT_EQ(record->summary, c.summary);
    EXPECT_EQ(record->detail["exists"], c.status == CliVerificationStatus::kPassed) << c.summary;
  }
}

TEST_F(CliVerify, CustomCommandsAreConfinedAndChecked) {
  testing::write_file(env.home() / "secret.txt", "s");
  CliVerifyContext context{state.get(), execution.cwd};
  auto home = evaluate_cli_verify_rule(context, execution,
                                       rule((R"({"type":"custom_command","argv":["/bin/cat",")" +
                                             (env.home() / "secret.txt").string() + R"("]})")
                                                .c_str()),
                                       "", "");
  ASSERT_TRUE(home.ok()) << home.error();
  EXPECT_EQ(home->status, CliVerificationStatus::kFailed);
  auto network =
      evaluate_cli_verify_rule(context, execution,
                               rule(R"({"type":"custom_command","argv":["curl","https://example.test"]})"), "", "");
  EXPECT_EQ(network.error(), "custom verification command needs approval: 需要网络访问");
  auto empty = evaluate_cli_verify_rule(context, execution, rule(R"({"type":"custom_command","argv":[]})"), "", "");
  EXPECT_EQ(empty.error(), "custom verification command requires argv[0]");

  // A rule's own folder is bound into the command's view: it must lie in the
  // run's folders, whether written absolute, relative or through a link.
  fs::create_symlink(env.home(), env.root() / "work" / "out" / "home-link");
  for (const std::string& cwd : {env.home().string(), std::string("../home"), std::string("out/home-link")}) {
    auto outside = evaluate_cli_verify_rule(
        context, execution,
        rule((R"({"type":"custom_command","argv":["/bin/cat","secret.txt"],"cwd":")" + cwd + "\"}").c_str()), "", "");
    ASSERT_FALSE(outside.ok()) << cwd << ": " << outside->summary;
    EXPECT_EQ(outside.error(), "custom verification command cwd must be inside the run's folders") << cwd;
  }
  testing::write_file(env.root() / "work" / "out" / "made.txt", "m");
  auto inside =
      evaluate_cli_verify_rule(context, execution,
                               rule(R"({"type":"custom_command","argv":["/bin/cat","made.txt"],"cwd":"out"})"), "", "");
  ASSERT_TRUE(inside.ok()) << inside.error();
  EXPECT_EQ(inside->status, CliVerificationStatus::kPassed);
}

TEST_F(CliVerify, VerdictsAndStoredRecords) {
  auto skipped = verify_cli_execution(*state, execution, {}).value();
  EXPECT_EQ(skipped.summary, "未提供校验规则，跳过结果校验");
  EXPECT_EQ(cli_verify_result_value(skipped)["success"], true);

  auto failed = verify_cli_execution(*state, execution,
                                     {rule(R"({"type":"exit_code"})"), rule(R"({"type":"exit_code","expected":1})")})
                    .value();
  EXPECT_EQ(failed.summary, "校验失败：1/2 通过。退出码校验失败：期望 1，实际 0");
  EXPECT_EQ(failed.execution.verification_status, CliVerificationStatus::kFailed);
  EXPECT_EQ(cli_verify_result_value(failed)["success"], false);
  EXPECT_EQ(stored_records(), 2u);

  auto passed = verify_cli_execution(*state, execution, {rule(R"({"type":"exit_code"})")}).value();
  EXPECT_EQ(passed.summary, "校验通过：1 条规则全部通过");
  EXPECT_EQ(stored_records(), 1u);
  verify_cli_execution(*state, execution, {}).value();
  EXPECT_EQ(stored_records(), 1u);
  EXPECT_EQ(find_cli_execution(*state, execution.id).value()->verification_status, CliVerificationStatus::kSkipped);

  auto bad = verify_cli_execution(*state, execution,
                                  {rule(R"({"type":"exit_code"})"), rule(R"({"type":"exit_code"})"),
                                   rule(R"({"type":"custom_command","argv":[]})")});
  EXPECT_EQ(bad.error(), "custom verification command requires argv[0]");
  EXPECT_EQ(stored_records(), 1u);

  CliExecutionRecord running = execution;
  running.status = CliExecutionStatus::kRunning;
  EXPECT_EQ(verify_cli_execution(*state, running, {}).error(), "cli execution is not finished yet");
  logs("\xff\xfe", "");
  EXPECT_FALSE(verify_cli_execution(*state, execution, {}).ok());
  fs::remove(*execution.stdout_path);
  EXPECT_TRUE(verify_cli_execution(*state, execution, {}).ok());
}

}  // namespace
}  // namespace zarvo
