// Rules are evaluated in order; the first error ends the verification and
// nothing of it is stored.
#include "cli_runtime/verify.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "app_state/store_access.h"
#include "app_state/workspace_lock.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_status_values.h"
#include "cli_runtime/cli_events.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/detector.h"
#include "cli_runtime/escalations.h"
#include "cli_runtime/host_shell_env.h"
#include "cli_runtime/path_env.h"
#include "cli_runtime/policy.h"
#include "cli_runtime/run_bounds.h"
#include "cli_runtime/run_variables.h"
#include "cli_runtime/sandbox.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/path_containment.h"
#include "helpers/sandboxed_child.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "json/json_parse.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr auto kCustomCommandLimit = std::chrono::seconds(120);
constexpr size_t kCustomOutputLimit = 1024 * 1024;

std::string resolve_against(const std::string& path, const std::string& base) {
  fs::path p(path);
  return p.is_absolute() ? p.string() : (fs::path(base) / p).string();
}

std::vector<std::string> json_texts(const Json* value) {
  std::vector<std::string> out;
  if (value && value->is_array())
    for (const auto& v : *value)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// The sandbox view of the execution as its record describes it; none for an
// unrestricted run.
// A run in the person's unrestricted mode had no sandbox: it read and wrote
// anywhere the person can.
bool ran_unrestricted(const CliExecutionRecord& execution) {
  const Json* sandbox = find_member(execution.metadata, "sandbox");
  return sandbox && sandbox->is_object() && sandbox->value("backend", std::string()) == "none";
}

std::optional<SandboxView> execution_view(const CliExecutionRecord& execution, const std::string& cwd) {
  if (ran_unrestricted(execution)) return std::nullopt;
  const Json* sandbox = find_member(execution.metadata, "sandbox");
  SandboxView view;
  view.cwd = cwd;
  if (sandbox && sandbox->is_object()) {
    view.read_paths = json_texts(sandbox->contains("allowReadPaths") ? &(*sandbox)["allowReadPaths"] : nullptr);
    view.write_paths = json_texts(sandbox->contains("allowWritePaths") ? &(*sandbox)["allowWritePaths"] : nullptr);
    view.allow_network = sandbox->value("allowNetwork", false);
  }
  push_unique_text(view.read_paths, cwd);
  view.hidden_paths = {app_data_dir().string()};
  return view;
}

// Whether a confined run's custom command folder lies, by real path, in the
// run's own folder or one of its listed folders: the rule comes with the
// request, and the command's folder is bound into its view.
bool inside_run_folders(const std::string& cwd, const CliExecutionRecord& execution) {
  std::vector<std::string> folders{execution.cwd};
  if (const Json* sandbox = find_member(execution.metadata, "sandbox")) {
    for (const char* key : {"allowReadPaths", "allowWritePaths"})
      for (const auto& path : json_texts(find_member(*sandbox, key))) folders.push_back(path);
  }
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(cwd, ec);
  if (ec || !real.is_absolute()) return false;
  return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
    std::error_code folder_ec;
    const fs::path real_folder = fs::weakly_canonical(folder, folder_ec);
    return !folder_ec && real_folder.is_absolute() && real_path_lies_within(real, real_folder);
  });
}

// Whether a product's path lies, by its name (no link followed), in a folder
// the run may write: its own folder, its listed write folders or the
// workspace it was judged against.
bool product_in_run_folders(const fs::path& path, const CliExecutionRecord& execution,
                            const std::optional<std::string>& workspace_root) {
  const fs::path named = path.lexically_normal();
  if (!named.is_absolute()) return false;
  std::vector<std::string> folders{execution.cwd};
  if (workspace_root) folders.push_back(*workspace_root);
  if (const Json* sandbox = find_member(execution.metadata, "sandbox"))
    for (const auto& folder : json_texts(find_member(*sandbox, "allowWritePaths"))) folders.push_back(folder);
  return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
    const fs::path root = fs::path(folder).lexically_normal();
    return root.is_absolute() && path_within_root(named.string(), root.string());
  });
}

bool started_by_local_program(const CliExecutionRecord& execution) {
  const Json* mark = find_member(execution.metadata, "startedByLocalProgram");
  return mark && mark->is_boolean() && mark->get<bool>();
}

// How a verification command may run, judged as a command of its own: it
// never takes its execution's grants. What it needs beyond the sandbox asks
// the person on a card of its own, and only that card's grant gives it.
struct CustomCommandJudgement {
  bool allow_network = false;
  std::vector<std::string> write_paths;
  std::optional<PinnedScript> pinned;
  // The text of the failed record while it waits for the person.
  std::optional<std::string> waiting;
  // The environment it was judged in, and its own grant's decision when
  // the person approved it: it then starts as an approved run does.
  std::optional<CliEnvironmentRecord> environment;
  std::optional<CliPolicyDecision> approved;
};

// The variables a verification command starts from: the run's effective
// variables in its environment, as its command's run had them.
CliVariables verification_variables(const CliVerifyContext& context,
                                    const std::optional<CliEnvironmentRecord>& environment) {
  if (!context.state) return own_process_environment();
  const HostShellEnvSnapshot host = read_host_shell_env(*context.state);
  return build_effective_environment(host, environment ? &*environment : nullptr, nullptr).vars;
}

Result<CustomCommandJudgement> judge_custom_command(const CliVerifyContext& context,
                                                    const CliExecutionRecord& execution,
                                                    const CliVerifyCustomCommand& rule, const std::string& cwd) {
  CliExecuteRequest check;
  check.argv = rule.argv;
  check.cwd = cwd;
  check.session_id = execution.session_id;
  check.task_id = execution.task_id;
  check.from_local_program = started_by_local_program(execution);
  std::optional<CliEnvironmentRecord> environment;
  if (context.state && !execution.environment_id.empty()) {
    ZARVO_TRY_ASSIGN(environment, find_cli_environment(*context.state, execution.environment_id));
  }
  if (!environment) {
    // No environment to judge it in: what it needs beyond the sandbox is
    // refused.
    if (auto need = evaluate_cli_escalation_need(check, context.workspace_root, cwd))
      return make_error("custom verification command needs approval: " + need->description);
    return CustomCommandJudgement{};
  }
  // Its program is looked up with the variables it starts from.
  const CliVariables vars = verification_variables(context, environment);
  ZARVO_TRY_ASSIGN(CliPolicyDecision decision, apply_cli_escalation_policy(*context.state, new_cli_execution_id(),
                                                                           check, *environment, cwd, &vars));
  CustomCommandJudgement out;
  out.environment = environment;
  if (!decision.proceed) {
    if (decision.escalation) emit_cli_escalation_requested(*context.state, execution, *decision.escalation);
    const std::string asked =
        decision.escalation ? json_string_member(decision.escalation->metadata, "description").value_or("") : "";
    out.waiting = "自定义校验命令需要你的批准" + (asked.empty() ? std::string() : "：" + asked) + "。批准后请重新校验";
    return out;
  }
  if (decision.approved) {
    out.allow_network = decision.permissions.network;
    out.write_paths = decision.permissions.paths;
    out.pinned = decision.pinned;
    out.approved = std::move(decision);
  }
  return out;
}

Result<CliVerificationRecord> run_custom_command(const CliVerifyContext& context, const CliExecutionRecord& execution,
                                                 const CliVerifyCustomCommand& rule) {
  const std::string cwd = rule.cwd ? resolve_against(*rule.cwd, execution.cwd) : execution.cwd;
  if (rule.argv.empty()) return make_error("custom verification command requires argv[0]");
  ZARVO_TRY_ASSIGN(CustomCommandJudgement judged, judge_custom_command(context, execution, rule, cwd));
  if (judged.waiting)
    return new_cli_verification_record(execution.id, CliVerifierKind::kCustomCommand, CliVerificationStatus::kFailed,
                                       *judged.waiting,
                                       Json{{"argv", rule.argv}, {"cwd", cwd}, {"waitingApproval", true}});
  std::vector<std::string> argv = rule.argv;
  if (judged.pinned && judged.pinned->word < argv.size()) argv[judged.pinned->word] = judged.pinned->copy;
  // Nor is an approved program's word looked up again.
  if (judged.approved)
    for (const auto& [word, file] : judged.approved->programs)
      if (word < argv.size()) argv[word] = file;
  ChildProcessRequest request;
  // The view's folders, open until the command has started.
  SandboxedCommand sandboxed;
  auto view = execution_view(execution, cwd);
  // It starts from a run's passed variables, never this program's own, and
  // an approved one as an approved run does, in a home of its own.
  CliVariables vars = verification_variables(context, judged.environment);
  std::vector<std::string> listed;
  if (context.state)
    if (auto bounds = cli_run_bounds_setting(*context.state); bounds.ok()) listed = bounds->passed_variables;
  const bool network = !view || judged.allow_network;
  (void)keep_run_variables(vars, listed, network, nullptr, judged.environment ? judged.environment->root_path : "");
  std::shared_ptr<const CliRunHome> home;
  if (judged.approved && judged.environment && context.state) {
    ZARVO_TRY_ASSIGN(home, give_approved_run_variables(*context.state, vars, *judged.environment, cwd, *judged.approved,
                                                       new_cli_execution_id()));
  }
  request.inherit_env = false;
  for (const auto& [name, value] : vars) request.extra_env.push_back(name + "=" + value);
  if (view && context.state) {
    const Json& policy = execution.metadata.is_object() ? execution.metadata.value("sandbox", Json::object()) : Json();
    view->held_roots = cli_view_roots(*context.state, policy.is_object() ? policy.value("rootPath", "") : "");
    view->trusted_links = cli_view_trusted_links(*context.state);
    view->read_only_paths = workspace_data_kept_from_runs(*context.state);
    view->sealed_paths = workspace_spaces_sealed_from_runs(*context.state);
    view->masked_files = workspace_locks_in(view->read_only_paths);
  }
  if (view && rule.cwd && !inside_run_folders(cwd, execution))
    return make_error("custom verification command cwd must be inside the run's folders");
  if (view) {
    // Its network and extra folders are its own grant's, never the run's.
    view->allow_network = judged.allow_network;
    for (const std::string& path : judged.write_paths) push_unique_text(view->write_paths, path);
    if (home) view->write_paths.push_back(home->path.string());
    if (judged.pinned) view->read_paths.push_back(judged.pinned->folder);
    if (Status available = check_sandbox_available(); !available.ok())
      return make_error(sandbox_unavailable_text(available.error()));
    ZARVO_TRY_ASSIGN(std::string bwrap, bwrap_program());
    ZARVO_TRY_ASSIGN(sandboxed, sandboxed_command(bwrap, *view, argv, request.spawn_options));
    request.argv = std::move(sandboxed.argv);
  } else {
    // Unconfined, its program is found on the PATH it is given.
    if (argv[0].find('/') == std::string::npos)
      if (auto found = lookup_command(argv[0], vars, nullptr).resolved_path) argv[0] = *found;
    request.argv = argv;
    request.working_dir = cwd;
  }
  request.time_limit = kCustomCommandLimit;
  request.stdout_limit = kCustomOutputLimit;
  request.stderr_limit = kCustomOutputLimit;
  request.spawn_options.no_core_dumps = true;
  ZARVO_TRY_ASSIGN(ChildProcessOutput ran, run_child_process(request));
  const int32_t code = ran.exited ? ran.exit_code : -1;
  const bool passed = ran.success() && !ran.timed_out;
  std::string summary = passed ? "自定义校验命令执行成功" : "自定义校验命令失败：退出码 " + std::to_string(code);
  if (ran.timed_out) summary = "自定义校验命令失败：超过 120 秒";
  return new_cli_verification_record(execution.id, CliVerifierKind::kCustomCommand,
                                     passed ? CliVerificationStatus::kPassed : CliVerificationStatus::kFailed, summary,
                                     Json{{"argv", rule.argv},
                                          {"cwd", cwd},
                                          {"exitCode", code},
                                          {"stdout", utf8_lossy(ran.stdout_bytes)},
                                          {"stderr", utf8_lossy(ran.stderr_bytes)}});
}

}  // namespace

std::string select_output_stream(const std::string& stdout_text, const std::string& stderr_text,
                                 const std::optional<std::string>& stream) {
  const std::string name = stream ? text_ascii_lower(trim_view(*stream)) : std::string();
  if (name == "stdout") return stdout_text;
  if (name == "stderr") return stderr_text;
  if (stdout_text.empty()) return stderr_text;
  if (stderr_text.empty()) return stdout_text;
  return stdout_text + "\n" + stderr_text;
}

Result<std::string> read_execution_log_text(const std::optional<std::string>& path) {
  if (!path) return std::string();
  std::error_code ec;
  if (!fs::exists(*path, ec)) return std::string();
  ZARVO_TRY_ASSIGN(std::string text, read_file_text(*path));
  if (!is_valid_utf8(text)) return make_error("stream did not contain valid UTF-8");
  return text;
}

CliVerificationRecord new_cli_verification_record(const std::string& execution_id, CliVerifierKind kind,
                                                  CliVerificationStatus status, std::string summary, Json detail) {
  CliVerificationRecord record;
  record.id = make_id("cli-verify");
  record.execution_id = execution_id;
  record.verifier = kind;
  record.status = status;
  record.summary = std::move(summary);
  record.detail = std::move(detail);
  record.created_at = now_millis();
  return record;
}

Result<CliVerificationRecord> evaluate_cli_verify_rule(const CliVerifyContext& context,
                                                       const CliExecutionRecord& execution, const CliVerifyRule& rule,
                                                       const std::string& stdout_text, const std::string& stderr_text) {
  const auto pass = [](bool ok) { return ok ? CliVerificationStatus::kPassed : CliVerificationStatus::kFailed; };
  if (const auto* exit = std::get_if<CliVerifyExitCode>(&rule.body)) {
    const int32_t expected = exit->expected.value_or(0);
    const bool ok = execution.exit_code && *execution.exit_code == expected;
    const std::string actual = execution.exit_code ? std::to_string(*execution.exit_code) : "unknown";
    return new_cli_verification_record(
        execution.id, CliVerifierKind::kExitCode, pass(ok),
        ok ? "退出码校验通过：" + std::to_string(expected)
           : "退出码校验失败：期望 " + std::to_string(expected) + "，实际 " + actual,
        Json{{"expected", expected}, {"actual", execution.exit_code ? Json(*execution.exit_code) : Json(nullptr)}});
  }
  if (const auto* file = std::get_if<CliVerifyFileExists>(&rule.body)) {
    const std::string path = resolve_against(file->path, execution.cwd);
    // A confined run's product lies where the run may write. Anywhere else
    // the rule fails without a look, so the verdict never tells whether a
    // file of the person's stands at a name the rule chose. An unrestricted
    // run could read and write there itself: its product is looked at.
    if (!ran_unrestricted(execution) && !product_in_run_folders(fs::path(path), execution, context.workspace_root))
      return new_cli_verification_record(execution.id, CliVerifierKind::kFileExists, CliVerificationStatus::kFailed,
                                         "产物不在本次运行可写入的文件夹内，未检查：" + path,
                                         Json{{"path", path}, {"exists", false}});
    // The command ran where the agent writes: a link it left at the product's
    // name, or on the way to it, is no product, and the verdict must not tell
    // whether a file of the person's stands where it leads.
    const std::optional<struct stat> found = entry_at_real_path(fs::path(path).lexically_normal());
    const bool exists = found && !S_ISLNK(found->st_mode);
    return new_cli_verification_record(execution.id, CliVerifierKind::kFileExists, pass(exists),
                                       (exists ? "产物存在：" : "未找到产物：") + path,
                                       Json{{"path", path}, {"exists", exists}});
  }
  if (const auto* contains = std::get_if<CliVerifyOutputContains>(&rule.body)) {
    const bool ok =
        select_output_stream(stdout_text, stderr_text, contains->stream).find(contains->text) != std::string::npos;
    return new_cli_verification_record(execution.id, CliVerifierKind::kOutputContains, pass(ok),
                                       (ok ? "输出命中关键字：" : "输出未命中关键字：") + contains->text,
                                       Json{{"stream", text_or_null(contains->stream)}, {"text", contains->text}});
  }
  if (const auto* schema = std::get_if<CliVerifyJsonSchema>(&rule.body)) {
    auto parsed = parse_bounded_json(trim_text(select_output_stream(stdout_text, stderr_text, schema->stream)));
    std::vector<std::string> missing;
    for (const auto& key : schema->required_keys)
      if (!parsed.ok() || !parsed->is_object() || !parsed->contains(key)) missing.push_back(key);
    const bool ok = parsed.ok() && missing.empty();
    std::string summary = ok ? "JSON 校验通过：" + std::to_string(schema->required_keys.size()) + " 个 key"
                          : !parsed.ok() ? "JSON 校验失败：输出不是合法 JSON 对象"
                                         : "JSON 校验失败：缺少 key " + join_texts(missing, ", ");
    return new_cli_verification_record(execution.id, CliVerifierKind::kJsonSchema, pass(ok), summary,
                                       Json{{"stream", text_or_null(schema->stream)},
                                            {"requiredKeys", schema->required_keys},
                                            {"missingKeys", missing}});
  }
  return run_custom_command(context, execution, std::get<CliVerifyCustomCommand>(rule.body));
}

Result<std::vector<CliVerificationRecord>> replace_cli_verifications(AppState& state,
                                                                     std::vector<CliVerificationRecord> records) {
  if (records.empty()) return records;
  return change_store(state, [&](AppStore& store) {
    auto& list = store_list<CliVerificationRecord>(store);
    const std::string id = records.front().execution_id;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& r) { return r.execution_id == id; }),
               list.end());
    list.insert(list.end(), records.begin(), records.end());
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
    return records;
  });
}

Result<CliVerificationOutcome> verify_cli_execution(AppState& state, const CliExecutionRecord& execution,
                                                    const std::vector<CliVerifyRule>& rules) {
  if (execution.status != CliExecutionStatus::kCompleted && execution.status != CliExecutionStatus::kFailed &&
      execution.status != CliExecutionStatus::kCancelled)
    return make_error("cli execution is not finished yet");
  ZARVO_TRY_ASSIGN(std::string stdout_text, read_execution_log_text(execution.stdout_path));
  ZARVO_TRY_ASSIGN(std::string stderr_text, read_execution_log_text(execution.stderr_path));
  CliVerifyContext context{&state, std::nullopt};
  if (auto environment = find_cli_environment(state, execution.environment_id); environment.ok() && *environment)
    context.workspace_root = policy_workspace_root(state, **environment);
  else if (auto root = current_workspace_root(state); root.ok()) context.workspace_root = *root;
  std::vector<CliVerificationRecord> records;
  for (const auto& rule : rules) {
    ZARVO_TRY_ASSIGN(CliVerificationRecord record,
                     evaluate_cli_verify_rule(context, execution, rule, stdout_text, stderr_text));
    records.push_back(std::move(record));
  }
  const size_t passed = std::count_if(records.begin(), records.end(),
                                      [](const auto& r) { return r.status == CliVerificationStatus::kPassed; });
  auto failed = std::find_if(records.begin(), records.end(),
                             [](const auto& r) { return r.status == CliVerificationStatus::kFailed; });
  CliVerificationOutcome outcome;
  outcome.execution = execution;
  if (rules.empty()) {
    outcome.execution.verification_status = CliVerificationStatus::kSkipped;
    outcome.summary = "未提供校验规则，跳过结果校验";
  } else if (failed != records.end()) {
    outcome.execution.verification_status = CliVerificationStatus::kFailed;
    outcome.summary =
        "校验失败：" + std::to_string(passed) + "/" + std::to_string(rules.size()) + " 通过。" + failed->summary;
  } else {
    outcome.execution.verification_status = CliVerificationStatus::kPassed;
    outcome.summary = "校验通过：" + std::to_string(rules.size()) + " 条规则全部通过";
  }
  ZARVO_TRY_ASSIGN(outcome.execution, store_cli_execution(state, std::move(outcome.execution)));
  ZARVO_TRY_ASSIGN(outcome.verifications, replace_cli_verifications(state, std::move(records)));
  return outcome;
}

Json cli_verify_result_value(const CliVerificationOutcome& outcome) {
  Json records = Json::array();
  for (const auto& record : outcome.verifications) records.push_back(record_to_value(record));
  return Json{{"success", outcome.execution.verification_status != CliVerificationStatus::kFailed},
              {"executionId", outcome.execution.id},
              {"status", cli_verification_status_to_value(outcome.execution.verification_status)},
              {"summary", outcome.summary},
              {"verifications", std::move(records)},
              {"execution", cli_execution_record_to_value(outcome.execution)}};
}

}  // namespace zarvo
