// The request records of the "cli-runtime:" channels read from payloads in
// both forms: defaults, key byte order deciding which bad value reports,
// counts, the wrong payload kinds and texts kept exactly as sent.
#include <gtest/gtest.h>

#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_requests.h"
#include "helpers/request_payload.h"

namespace zarvo {
namespace {

template <class R>
std::string read_error(const char* text) {
  auto read = read_strict_payload<R>(Json::parse(text));
  return read.ok() ? std::string("(read)") : read.error();
}

TEST(CliRequests, ObjectFormReadsFieldsAndDefaultsTheRest) {
  auto read = read_strict_payload<CliExecuteRequest>(Json::parse(
      R"({"argv":["printf","x"],"cwd":"","env":{"B":"2","A":"1"},"executionMode":"host_compatible",
          "Argv":5,"session_id":{"x":1},"usePty":true,"verificationRules":[{"type":"exit_code","expected":0}]})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->argv, (std::vector<std::string>{"printf", "x"}));
  ASSERT_TRUE(read->cwd.has_value());
  EXPECT_EQ(*read->cwd, "");  // an empty text stays empty
  EXPECT_EQ(read->env.begin()->first, "A");
  EXPECT_EQ(read->execution_mode, CliExecutionMode::kHostCompatible);
  EXPECT_FALSE(read->session_id.has_value());  // a snake_case key is not the field
  EXPECT_TRUE(read->use_pty);
  EXPECT_EQ(read->verification_rules.size(), 1u);

  auto install = read_strict_payload<CliInstallRequest>(Json::object());
  ASSERT_TRUE(install.ok());
  EXPECT_EQ(install->install_method, CliInstallMethod::kManual);
  auto env = read_strict_payload<CliCreateEnvironmentRequest>(Json::array());
  ASSERT_TRUE(env.ok());
  EXPECT_EQ(env->scope, CliEnvironmentScope::kAppGlobal);
}

TEST(CliRequests, PositionalFormFillsInDeclaredOrder) {
  auto read = read_strict_payload<CliExecuteRequest>(Json::parse(R"(["s1", null, null, "env-1", null, null, ["ls"]])"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->session_id, "s1");
  EXPECT_FALSE(read->task_id.has_value());
  EXPECT_EQ(read->environment_id, "env-1");
  EXPECT_EQ(read->argv, std::vector<std::string>{"ls"});
  EXPECT_FALSE(read->use_pty);

  auto approve = read_strict_payload<CliApproveEscalationRequest>(Json::parse(R"([" esc-1 ", "Session "])"));
  ASSERT_TRUE(approve.ok());
  EXPECT_EQ(approve->escalation_id, " esc-1 ");  // kept as sent
  EXPECT_EQ(approve->scope, "Session ");
}

TEST(CliRequests, ErrorTexts) {
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      // Both "argv" and "usePty" are wrong: "argv" sorts first.
      {read_error<CliExecuteRequest>(R"({"usePty":"yes","argv":"ls"})"),
       "invalid type: string \"ls\", expected a sequence"},
      {read_error<CliExecuteRequest>(R"({"argv":["ls",1]})"), "invalid type: integer `1`, expected a string"},
      {read_error<CliExecuteRequest>(R"({"env":{"A":1}})"), "invalid type: integer `1`, expected a string"},
      {read_error<CliExecuteRequest>(R"({"env":[]})"), "invalid type: sequence, expected a map"},
      {read_error<CliExecuteRequest>(R"({"argv":null})"), "invalid type: null, expected a sequence"},
      {read_error<CliExecuteRequest>(R"({"usePty":null})"), "invalid type: null, expected a boolean"},
      {read_error<CliExecuteRequest>(R"([null, null, null, null, null, null, ["ls"], null, 1])"),
       "invalid type: integer `1`, expected a boolean"},
      {read_error<CliExecuteRequest>("null"), "invalid type: null, expected struct CliExecuteRequest"},
      {read_error<CliExecuteRequest>("\"ls\""), "invalid type: string \"ls\", expected struct CliExecuteRequest"},
      {read_error<CliExecuteRequest>("true"), "invalid type: boolean `true`, expected struct CliExecuteRequest"},
      {read_error<CliDiscoverRequest>("7"), "invalid type: integer `7`, expected struct CliDiscoverRequest"},
      {read_error<CliDiscoverRequest>(R"({"limit":-1})"), "invalid value: integer `-1`, expected u64"},
      {read_error<CliDiscoverRequest>(R"({"limit":1.0})"), "invalid type: floating point `1.0`, expected u64"},
      {read_error<CliDiscoverRequest>(R"({"limit":1e2})"), "invalid type: floating point `100.0`, expected u64"},
      {read_error<CliDiagnoseRequest>(R"({"command":null})"), "invalid type: null, expected a string"},
      {read_error<CliApproveEscalationRequest>(R"({"escalationId":3})"),
       "invalid type: integer `3`, expected a string"},
      {read_error<CliDenyEscalationRequest>(R"({"reason":false})"), "invalid type: boolean `false`, expected a string"},
      {read_error<CliInstallRequest>(R"({"installMethod":"brew"})"),
       "unknown variant `brew`, expected one of `manual`, `npm`, `pnpm`, `python`, `uv`, `cargo`, `go`, `binary`"},
      {read_error<CliCreateEnvironmentRequest>(R"({"scope":null})"), "invalid type: null, expected variant identifier"},
      {read_error<CliVerifyExecutionRequest>(R"({"rules":[{"type":"nope"}]})"),
       "unknown variant `nope`, expected one of `exit_code`, `file_exists`, `output_contains`, `json_schema`, `custom_command`"},
      {read_error<CliDetectRequest>(R"({"commands":{}})"), "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CliRequests, CountsTakeTheWholeUnsignedRange) {
  auto read = read_strict_payload<CliDiscoverRequest>(Json::parse(R"({"limit":18446744073709551615,"query":""})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->limit, UINT64_MAX);
  EXPECT_EQ(read->query, "");
  auto null_limit = read_strict_payload<CliDiscoverRequest>(Json::parse(R"({"limit":null})"));
  ASSERT_TRUE(null_limit.ok());
  EXPECT_FALSE(null_limit->limit.has_value());
}

}  // namespace
}  // namespace zarvo
