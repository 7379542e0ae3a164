#include "records/cli_records.h"

#include <gtest/gtest.h>

#include "records_cli/read_helpers.h"

namespace zarvo {
namespace {

using test::read_both_ok;
using test::starts_with;
using test::text_read_error;
using test::value_read_error;

TEST(CliRecords, EmptyToolReadsDefaultsAndWritesEveryKeyInOrder) {
  auto tool = read_both_ok<CliToolRecord>("{}");
  EXPECT_EQ(tool.source, CliToolSource::kSystem);
  EXPECT_EQ(tool.health, CliToolHealth::kUnknown);
  EXPECT_EQ(read_both_ok<CliToolRecord>("[]"), tool);
  EXPECT_EQ(to_pretty_text(tool),
            "{\n"
            "  \"id\": \"\",\n"
            "  \"name\": \"\",\n"
            "  \"executable\": \"\",\n"
            "  \"resolvedPath\": null,\n"
            "  \"resolvedFrom\": null,\n"
            "  \"environmentId\": null,\n"
            "  \"source\": \"system\",\n"
            "  \"installMethod\": null,\n"
            "  \"installSpec\": null,\n"
            "  \"version\": null,\n"
            "  \"health\": \"unknown\",\n"
            "  \"manifestId\": null,\n"
            "  \"lastCheckedAt\": null,\n"
            "  \"effectivePathPreview\": [],\n"
            "  \"searchedPathEntriesCount\": null,\n"
            "  \"isInDefaultDetectCatalog\": false,\n"
            "  \"metadata\": null\n"
            "}");
}

TEST(CliRecords, EmptyExecutionWritesAllSeventeenKeys) {
  auto exec = read_both_ok<CliExecutionRecord>("{}");
  EXPECT_EQ(exec.status, CliExecutionStatus::kPending);
  EXPECT_EQ(exec.verification_status, CliVerificationStatus::kUnknown);
  EXPECT_EQ(json_compact_text(to_json_value(exec)),
            R"({"artifactPaths":[],"command":[],"cwd":"","environmentId":"","exitCode":null,"finishedAt":null,)"
            R"("id":"","metadata":null,"runtimeId":null,"sessionId":"","startedAt":null,"status":"pending",)"
            R"("stderrPath":null,"stdoutPath":null,"taskId":null,"toolId":null,"verificationStatus":"unknown"})");
}

// Field readers of the six stored kinds: exact key spellings, strict integers,
// enumerations as text or as {"name": null}.
TEST(CliRecords, ReaderRefusals) {
  struct Case {
    const char* kind;
    const char* text;
    const char* error;
  } cases[] = {
      {"tool", R"({"health":"Ready"})",
       "unknown variant `Ready`, expected one of `unknown`, `ready`, `missing`, `broken`"},
      {"tool", R"({"health":null})", "invalid type: null, expected variant identifier"},
      {"tool", R"({"lastCheckedAt":"1700000000000"})", "invalid type: string \"1700000000000\", expected i64"},
      {"tool", R"({"searchedPathEntriesCount":-1})", "invalid value: integer `-1`, expected u64"},
      {"tool", R"({"installMethod":"brew"})",
       "unknown variant `brew`, expected one of `manual`, `npm`, `pnpm`, `python`, `uv`, `cargo`, `go`, `binary`"},
      {"tool", R"({"id":"a","id":"b"})", "duplicate field `id`"},
      {"tool", R"({"effectivePathPreview":null})", "invalid type: null, expected a sequence"},
      {"env", R"({"scope":"workspace-local"})",
       "unknown variant `workspace-local`, expected one of `app_global`, `workspace_local`, `task_ephemeral`"},
      {"env", R"({"scope":{"workspace_local":1}})", "invalid type: integer `1`, expected unit"},
      {"env", R"({"scope":{}})", ""},  // any failure
      {"env", R"({"runtimes":{"node":5}})", "invalid type: integer `5`, expected a string"},
      {"manifest", R"({"generatedAt":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {"manifest", R"({"commands":[{"name":1}]})", "invalid type: integer `1`, expected a string"},
      {"exec", R"({"status":"Running"})", "unknown variant `Running`"},
      {"exec", R"({"status":{"running":1}})", "invalid type: integer `1`, expected unit"},
      {"exec", R"({"status":{"Running":null}})", "unknown variant `Running`"},
      {"exec", R"({"status":null})", "invalid type: null"},
      {"exec", R"({"exitCode":1.5})", "invalid type: floating point `1.5`, expected i32"},
      {"exec", R"({"exitCode":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {"exec", R"({"startedAt":"1"})", "invalid type: string \"1\", expected i64"},
      {"escalation", R"({"reason":"network"})", "unknown variant `network`"},
      {"escalation", R"({"requestedPermissions":{"network":1}})", "invalid type: integer `1`, expected a boolean"},
      {"escalation", R"({"createdAt":null})", "invalid type: null, expected i64"},
      {"verification", R"({"verifier":"exitCode"})", "unknown variant `exitCode`"},
      {"verification", R"({"createdAt":"0"})", "invalid type: string \"0\", expected i64"},
  };
  for (const auto& c : cases) {
    std::string kind = c.kind;
    std::string from_text, from_value;
    if (kind == "tool") {
      from_text = text_read_error<CliToolRecord>(c.text);
      from_value = value_read_error<CliToolRecord>(c.text);
    } else if (kind == "env") {
      from_text = text_read_error<CliEnvironmentRecord>(c.text);
      from_value = value_read_error<CliEnvironmentRecord>(c.text);
    } else if (kind == "manifest") {
      from_text = text_read_error<CliToolManifestRecord>(c.text);
      from_value = value_read_error<CliToolManifestRecord>(c.text);
    } else if (kind == "exec") {
      from_text = text_read_error<CliExecutionRecord>(c.text);
      from_value = value_read_error<CliExecutionRecord>(c.text);
    } else if (kind == "escalation") {
      from_text = text_read_error<CliEscalationRequestRecord>(c.text);
      from_value = value_read_error<CliEscalationRequestRecord>(c.text);
    } else {
      from_text = text_read_error<CliVerificationRecord>(c.text);
      from_value = value_read_error<CliVerificationRecord>(c.text);
    }
    EXPECT_FALSE(from_text.empty()) << kind << " " << c.text;
    EXPECT_TRUE(starts_with(from_text, c.error)) << kind << " " << c.text << " -> " << from_text;
    // A parsed value cannot hold a key twice; every other case fails there too.
    if (std::string(c.error) != "duplicate field `id`") {
      EXPECT_FALSE(from_value.empty()) << kind << " " << c.text;
      EXPECT_TRUE(starts_with(from_value, c.error)) << kind << " " << c.text << " -> " << from_value;
    }
  }
}

TEST(CliRecords, LenientCasesThatRead) {
  // An enumeration as a one-key object with a null value.
  auto env = read_both_ok<CliEnvironmentRecord>(R"({"scope":{"workspace_local":null}})");
  EXPECT_EQ(env.scope, CliEnvironmentScope::kWorkspaceLocal);
  auto exec = read_both_ok<CliExecutionRecord>(R"({"status":{"running":null},"exitCode":null})");
  EXPECT_EQ(exec.status, CliExecutionStatus::kRunning);
  EXPECT_FALSE(exec.exit_code.has_value());

  // null reads as unset; the snake_case spelling is an unknown key.
  auto tool =
      read_both_ok<CliToolRecord>(R"({"lastCheckedAt":null,"last_checked_at":5,"resolvedFrom":"explicit_path"})");
  EXPECT_FALSE(tool.last_checked_at.has_value());
  EXPECT_EQ(tool.resolved_from, CliToolResolutionSource::kExplicitPath);

  // Positional: missing trailing fields default.
  auto pos = read_both_ok<CliToolRecord>(R"(["cli-tool-git","git"])");
  EXPECT_EQ(pos.id, "cli-tool-git");
  EXPECT_EQ(pos.name, "git");
  EXPECT_EQ(pos.health, CliToolHealth::kUnknown);
  auto two = read_both_ok<CliExecutionRecord>(R"(["cli-exec-1","s1"])");
  EXPECT_EQ(two.session_id, "s1");
  EXPECT_EQ(two.status, CliExecutionStatus::kPending);

  // An escalation without permissions, time or reason.
  auto esc = read_both_ok<CliEscalationRequestRecord>(R"({"id":"cli-escalation-1"})");
  EXPECT_EQ(esc.reason, CliEscalationReason::kDangerousCommand);
  EXPECT_EQ(esc.requested_permissions, CliPermissionGrantSet{});
  EXPECT_EQ(esc.created_at, 0);
  EXPECT_EQ(esc.status, CliEscalationStatus::kPending);

  // An absent generatedAt is 0 and is written as 0.
  auto manifest = read_both_ok<CliToolManifestRecord>("{}");
  EXPECT_NE(to_pretty_text(manifest).find("\"generatedAt\": 0,"), std::string::npos);
}

TEST(CliRecords, TooLongArraysFail) {
  // Seventeen good values and one more.
  const char* tool = R"(["","","",null,null,null,"system",null,null,null,"unknown",null,null,[],null,false,null,1])";
  EXPECT_TRUE(starts_with(text_read_error<CliToolRecord>(tool), "trailing characters"));
  EXPECT_EQ(value_read_error<CliToolRecord>(tool), "invalid length 18, expected fewer elements in array");
  const char* exec = R"(["","",null,null,"",null,[],"","pending",null,null,null,[],"unknown",null,null,null,1])";
  EXPECT_TRUE(starts_with(text_read_error<CliExecutionRecord>(exec), "trailing characters"));
  EXPECT_EQ(value_read_error<CliExecutionRecord>(exec), "invalid length 18, expected fewer elements in array");
  // Elements are read in order, so a bad element before the end is named first.
  EXPECT_EQ(value_read_error<CliVerificationRecord>(R"([1,2,3,4,5,6,7,8])"),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(value_read_error<CliVerificationRecord>(R"(["","","exit_code","passed","",null,0,1])"),
            "invalid length 8, expected fewer elements in array");
}

TEST(CliRecords, EnvironmentWithoutRuntimesWritesSixNulls) {
  auto env = read_both_ok<CliEnvironmentRecord>(R"({"id":"cli-env-app-global"})");
  auto value = to_json_value(env);
  EXPECT_EQ(json_compact_text(value["runtimes"]),
            R"({"cargo":null,"go":null,"node":null,"pnpm":null,"python":null,"uv":null})");
  // The text form keeps the inventory's own order.
  std::string text = to_pretty_text(env);
  EXPECT_NE(text.find("\"runtimes\": {\n    \"node\": null,\n    \"python\": null,\n    \"uv\": null,\n"
                      "    \"pnpm\": null,\n    \"cargo\": null,\n    \"go\": null\n  },"),
            std::string::npos)
      << text;
}

TEST(CliRecords, FullRecordsSurviveBothForms) {
  CliToolRecord tool;
  tool.id = "cli-tool-rg";
  tool.name = "rg";
  tool.executable = "rg";
  tool.resolved_path = "/usr/bin/rg";
  tool.resolved_from = CliToolResolutionSource::kHostShellPath;
  tool.environment_id = "cli-env-app-global";
  tool.source = CliToolSource::kAppManaged;
  tool.install_method = CliInstallMethod::kCargo;
  tool.install_spec = "ripgrep";
  tool.version = "14.1.0";
  tool.health = CliToolHealth::kReady;
  tool.manifest_id = "cli-manifest-rg";
  tool.last_checked_at = 1700000000123;
  tool.effective_path_preview = {"/usr/bin", "/bin"};
  tool.searched_path_entries_count = 18446744073709551615ull;
  tool.is_in_default_detect_catalog = true;
  tool.metadata = Json::parse(R"({"unusedByRuntime":{"kept":[1,"二"]},"versionProbeSucceeded":true})");
  test::expect_round_trip(tool);

  CliToolManifestRecord manifest;
  manifest.id = "cli-manifest-rg";
  manifest.tool_id = "cli-tool-rg";
  manifest.preferred_parser = CliOutputParser::kLines;
  manifest.commands = {{"search", "搜索"}, {"", ""}};
  manifest.generated_at = -1;
  manifest.help_excerpt = "usage: rg";
  test::expect_round_trip(manifest);

  CliEnvironmentRecord env;
  env.id = "cli-env-task-t1";
  env.scope = CliEnvironmentScope::kTaskEphemeral;
  env.runtimes.python = "/usr/bin/python3";
  env.runtimes.go = "";
  env.installed_tool_ids = {"cli-tool-a", "cli-tool-b"};
  env.created_at = 1;
  env.updated_at = 2;
  env.metadata = Json::parse(R"({"scopeKey":"task-ephemeral","taskId":"t1"})");
  test::expect_round_trip(env);

  CliExecutionRecord exec;
  exec.id = "cli-exec-5";
  exec.command = {"git", "status", "--short"};
  exec.status = CliExecutionStatus::kAwaitingEscalation;
  exec.exit_code = -2147483647 - 1;
  exec.verification_status = CliVerificationStatus::kSkipped;
  exec.started_at = 0;
  exec.metadata = Json::parse(R"({"escalationId":"cli-escalation-5","escalationStatus":"pending"})");
  test::expect_round_trip(exec);

  CliEscalationRequestRecord esc;
  esc.id = "cli-escalation-5";
  esc.reason = CliEscalationReason::kElevatedPrivilege;
  esc.requested_permissions = {true, false, true, false, true, {"/etc/hosts", "C:\\Windows"}};
  esc.status = CliEscalationStatus::kDenied;
  esc.resolved_at = 99;
  test::expect_round_trip(esc);

  CliVerificationRecord verification;
  verification.id = "cli-verify-1";
  verification.verifier = CliVerifierKind::kCustomCommand;
  verification.status = CliVerificationStatus::kFailed;
  verification.summary = "自定义校验命令失败：退出码 1";
  verification.detail = Json::parse(R"({"argv":["false"],"exitCode":1})");
  verification.created_at = 5;
  test::expect_round_trip(verification);
}

TEST(CliRecords, InstallMethodVariantIndex) {
  EXPECT_EQ(*cli_install_method_variant_index("manual"), 0u);
  EXPECT_EQ(*cli_install_method_variant_index("binary"), 7u);
  const char* all = "expected one of `manual`, `npm`, `pnpm`, `python`, `uv`, `cargo`, `go`, `binary`";
  auto empty = cli_install_method_variant_index("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), std::string("unknown variant ``, ") + all);
  for (const char* name : {"Npm", "NPM", " npm", "npm "}) {
    auto r = cli_install_method_variant_index(name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "unknown variant `" + std::string(name) + "`, " + all);
  }
}

// ---------------------------------------------------------------------------
// Verification rules: an internally tagged union with snake_case keys.

TEST(CliVerifyRules, ReadInBothForms) {
  auto exit_code = read_both_ok<CliVerifyRule>(R"({"type":"exit_code"})");
  ASSERT_TRUE(std::holds_alternative<CliVerifyExitCode>(exit_code.body));
  EXPECT_FALSE(std::get<CliVerifyExitCode>(exit_code.body).expected.has_value());

  auto contains = read_both_ok<CliVerifyRule>(R"({"text":"ok","unknown":{"deep":[1]},"type":"output_contains"})");
  ASSERT_TRUE(std::holds_alternative<CliVerifyOutputContains>(contains.body));
  EXPECT_EQ(std::get<CliVerifyOutputContains>(contains.body).text, "ok");
  EXPECT_FALSE(std::get<CliVerifyOutputContains>(contains.body).stream.has_value());

  auto positional = read_both_ok<CliVerifyRule>(R"(["exit_code",0])");
  EXPECT_EQ(std::get<CliVerifyExitCode>(positional.body).expected, 0);
  auto null_stream = read_both_ok<CliVerifyRule>(R"(["output_contains",null,"done"])");
  EXPECT_EQ(std::get<CliVerifyOutputContains>(null_stream.body), (CliVerifyOutputContains{std::nullopt, "done"}));

  auto schema = read_both_ok<CliVerifyRule>(R"({"type":"json_schema","stream":"stdout","required_keys":["a","a"]})");
  EXPECT_EQ(std::get<CliVerifyJsonSchema>(schema.body).required_keys, (std::vector<std::string>{"a", "a"}));
  auto command = read_both_ok<CliVerifyRule>(R"({"type":"custom_command","argv":["test","-f","x"]})");
  EXPECT_FALSE(std::get<CliVerifyCustomCommand>(command.body).cwd.has_value());
}

TEST(CliVerifyRules, ReaderRefusals) {
  const char* tags = "expected one of `exit_code`, `file_exists`, `output_contains`, `json_schema`, `custom_command`";
  struct Case {
    const char* text;
    std::string error;
  } cases[] = {
      {R"({"type":"output_contains"})", "missing field `text`"},
      {R"({"type":"file_exists"})", "missing field `path`"},
      {R"({"type":"json_schema","stream":null})", "missing field `required_keys`"},
      {R"({"type":"json_schema","requiredKeys":["a"]})", "missing field `required_keys`"},
      {R"({"type":"custom_command"})", "missing field `argv`"},
      {R"({"type":"Exit_code"})", std::string("unknown variant `Exit_code`, ") + tags},
      {R"({"type":"ExitCode"})", std::string("unknown variant `ExitCode`, ") + tags},
      {R"({"text":"x"})", "missing field `type`"},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"type":null,"text":"x"})", "invalid type: null, expected variant identifier"},
      {R"({"type":"exit_code","expected":1.0})", "invalid type: floating point `1.0`, expected i32"},
      {R"({"type":"exit_code","expected":4294967296})", "invalid value: integer `4294967296`, expected i32"},
      {R"({"type":"json_schema","required_keys":"a"})", "invalid type: string \"a\", expected a sequence"},
      {R"([])", "missing field `type`"},
      {R"([7,0])", "invalid type: integer `7`, expected variant identifier"},
      {R"(["exit_code"])", "invalid length 0, expected struct variant CliVerifyRule::ExitCode with 1 element"},
      {R"(["exit_code",0,1])", "invalid length 2, expected struct variant CliVerifyRule::ExitCode with 1 element"},
      {R"(["file_exists"])", "invalid length 0, expected struct variant CliVerifyRule::FileExists with 1 element"},
      {R"(["output_contains","x"])",
       "invalid length 1, expected struct variant CliVerifyRule::OutputContains with 2 elements"},
      {R"(["json_schema",null,[],1])",
       "invalid length 3, expected struct variant CliVerifyRule::JsonSchema with 2 elements"},
      {R"(["custom_command",["a"]])",
       "invalid length 1, expected struct variant CliVerifyRule::CustomCommand with 2 elements"},
      {R"(["nope",1])", std::string("unknown variant `nope`, ") + tags},
      {R"("exit_code")", "invalid type: string \"exit_code\", expected internally tagged enum CliVerifyRule"},
      {R"(null)", "invalid type: null, expected internally tagged enum CliVerifyRule"},
  };
  for (const auto& c : cases) {
    std::string from_text = text_read_error<CliVerifyRule>(c.text);
    std::string from_value = value_read_error<CliVerifyRule>(c.text);
    EXPECT_TRUE(!from_text.empty() && starts_with(from_text, c.error)) << c.text << " -> " << from_text;
    EXPECT_EQ(from_value, c.error) << c.text;
  }
}

TEST(CliVerifyRules, RepeatedKeysInTextFail) {
  EXPECT_TRUE(starts_with(text_read_error<CliVerifyRule>(R"({"type":"exit_code","type":"file_exists","path":"a"})"),
                          "duplicate field `type`"));
  EXPECT_TRUE(starts_with(text_read_error<CliVerifyRule>(R"({"path":"a","type":"file_exists","path":"b"})"),
                          "duplicate field `path`"));
  // A repeated key that the alternative does not have is skipped like any unknown key.
  EXPECT_EQ(text_read_error<CliVerifyRule>(R"({"x":1,"type":"file_exists","x":2,"path":"a"})"), "");
}

TEST(CliVerifyRules, BodyExpectationNamesTheVariant) {
  EXPECT_EQ(value_read_error<CliVerifyExitCode>(R"("x")"),
            "invalid type: string \"x\", expected struct variant CliVerifyRule::ExitCode");
}

TEST(CliVerifyRules, WrittenTagFirstAndRoundTrip) {
  CliVerifyRule rule{CliVerifyExitCode{}};
  EXPECT_EQ(to_pretty_text(rule), "{\n  \"type\": \"exit_code\",\n  \"expected\": null\n}");
  std::string compact;
  Codec<CliVerifyRule>::write_compact(compact, CliVerifyRule{CliVerifyOutputContains{"stderr", "错误"}});
  EXPECT_EQ(compact, R"({"type":"output_contains","stream":"stderr","text":"错误"})");
  EXPECT_EQ(json_compact_text(to_json_value(CliVerifyRule{CliVerifyFileExists{"out.txt"}})),
            R"({"path":"out.txt","type":"file_exists"})");

  std::vector<CliVerifyRule> rules = {
      {CliVerifyExitCode{3}},
      {CliVerifyFileExists{"dist/index.html"}},
      {CliVerifyOutputContains{std::nullopt, ""}},
      {CliVerifyJsonSchema{"stdout", {"name", "version"}}},
      {CliVerifyCustomCommand{{"node", "check.js"}, "tools"}},
  };
  test::expect_round_trip(rules);
  // The alternatives stand in the order of the verifier kinds, so a rule's
  // kind is the name its tag carries.
  for (const auto& r : rules) {
    Json value = to_json_value(r);
    EXPECT_EQ(variant_names(CliVerifierKind{})[static_cast<size_t>(cli_verify_rule_kind(r))],
              value["type"].get<std::string>());
  }
}

}  // namespace
}  // namespace zarvo
