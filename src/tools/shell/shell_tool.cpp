// Reading the shell tool's arguments, building the execution request, and
// writing the five answer forms: awaiting approval, running in the
// background, finished, and a poll that is still running or has ended.
#include "tools/shell/shell_tool.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "cli_runtime/cli_status_values.h"
#include "helpers/text_basics.h"
#include "session/workspace_tool_paths.h"
#include "tools/shell/shell_words.h"

namespace zarvo {

namespace {

constexpr uint64_t kDefaultMaxChars = 8000;
constexpr uint64_t kMinMaxChars = 200;
constexpr uint64_t kMaxMaxChars = 40000;

// The model may not approve its own command: the answer asks it to hand the
// decision to the user.
constexpr const char* kAwaitingApprovalMessage =
    "This command requires the user's approval. Ask the user to approve it in the app, then run the same command "
    "again, or call cli_runtime.escalation.deny to withdraw it.";
constexpr const char* kBackgroundMessage =
    "Command is running in the background. Use shell(executionId=<id>) to poll for results.";
constexpr const char* kStillRunningMessage = "Command is still running. Poll again with shell(executionId=<id>).";

const Json* member(const Json& arguments, const char* key) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(key);
  return it == arguments.end() ? nullptr : &*it;
}

size_t read_max_chars(const Json& arguments) {
  const Json* value = member(arguments, "maxChars");
  uint64_t limit = kDefaultMaxChars;
  if (value && value->is_number_unsigned()) limit = value->get<uint64_t>();
  else if (value && value->is_number_integer() && value->get<int64_t>() >= 0) limit = value->get<int64_t>();
  else return kDefaultMaxChars;
  return static_cast<size_t>(std::clamp(limit, kMinMaxChars, kMaxMaxChars));
}

std::optional<std::string> trimmed_string(const Json& arguments, const char* key) {
  const Json* value = member(arguments, key);
  if (!value || !value->is_string()) return std::nullopt;
  return trim_text(value->get_ref<const std::string&>());
}

Json exit_code_value(const CliExecutionRecord& record) {
  return record.exit_code ? Json(*record.exit_code) : Json(nullptr);
}

Json verification_values(const std::vector<CliVerificationRecord>& verifications) {
  Json out = Json::array();
  for (const auto& v : verifications)
    out.push_back(Json{{"status", cli_verification_status_to_value(v.status)}, {"summary", v.summary}});
  return out;
}

constexpr const char* kWithoutNetworkNote =
    "这条命令在沙箱中运行，没有网络：应用没有看出它需要联网，所以没有为它申请。"
    "如果它要下载或访问网址，请把这一步单独作为一条命令运行（例如 curl 加网址），应用会先请你批准网络访问。";

constexpr const char* kOwnHomeNote =
    "这条命令在沙箱里自己的主目录中运行，那里没有你的设置（SSH 的 known_hosts 和密钥、git 和其他程序的配置），"
    "应用只为它带上你在 git 配置里设置的 user.name 和 user.email。";

// What programs print when a setting of the person's home is missing: an
// unknown host key, no identity, no account or configuration (compared in
// ASCII lower case).
constexpr std::string_view kMissingSettingWords[] = {
    "host key verification failed",
    "no ecdsa host key is known",
    "no ed25519 host key is known",
    "no rsa host key is known",
    "authenticity of host",
    "known_hosts",
    "permission denied (publickey",
    "no such identity",
    "could not open a connection to your authentication agent",
    "author identity unknown",
    "please tell me who you are",
    "unable to auto-detect email address",
    "could not read username",
    "terminal prompts disabled",
    "eneedauth",
};

bool shows_missing_setting(const std::string& stdout_text, const std::string& stderr_text) {
  const std::string said = text_ascii_lower(stdout_text + "\n" + stderr_text);
  return std::any_of(std::begin(kMissingSettingWords), std::end(kMissingSettingWords),
                     [&](std::string_view words) { return said.find(words) != std::string::npos; });
}

// Whether the run was confined: its home is not the person's.
bool ran_confined(const CliExecutionRecord& record) {
  if (!record.metadata.is_object()) return false;
  auto sandbox = record.metadata.find("sandbox");
  if (sandbox == record.metadata.end() || !sandbox->is_object()) return false;
  const Json* backend = member(*sandbox, "backend");
  return backend && backend->is_string() && *backend != "none";
}

// Whether the run was confined without the network.
bool ran_without_network(const CliExecutionRecord& record) {
  if (!record.metadata.is_object()) return false;
  auto sandbox = record.metadata.find("sandbox");
  if (sandbox == record.metadata.end() || !sandbox->is_object()) return false;
  const Json* backend = member(*sandbox, "backend");
  const Json* network = member(*sandbox, "allowNetwork");
  return backend && backend->is_string() && *backend != "none" && network && *network == false;
}

// What programs and their libraries print for a connection that was
// refused, found no way out or a name that did not resolve (compared in
// ASCII lower case).
constexpr std::string_view kConnectionFailureWords[] = {
    "connection refused",
    "could not resolve",
    "couldn't resolve",
    "couldn't connect",
    "failed to connect",
    "could not connect",
    "unable to connect",
    "name or service not known",
    "temporary failure in name resolution",
    "no address associated with hostname",
    "nodename nor servname",
    "name resolution",
    "getaddrinfo",
    "network is unreachable",
    "network unreachable",
    "failed to establish a new connection",
    "unable to resolve",
    "econnrefused",
    "enotfound",
    "eai_again",
    "enetunreach",
};

bool shows_connection_failure(const std::string& stdout_text, const std::string& stderr_text) {
  const std::string said = text_ascii_lower(stdout_text + "\n" + stderr_text);
  return std::any_of(std::begin(kConnectionFailureWords), std::end(kConnectionFailureWords),
                     [&](std::string_view words) { return said.find(words) != std::string::npos; });
}

// Four dot-separated numbers of at most three digits each somewhere in the
// word ("127.0.0.1", "10.0.0.2:8080").
bool holds_ip_address(std::string_view word) {
  for (size_t start = 0; start < word.size(); ++start) {
    if (!std::isdigit(static_cast<unsigned char>(word[start])) ||
        (start > 0 && std::isdigit(static_cast<unsigned char>(word[start - 1]))))
      continue;
    size_t at = start;
    int parts = 0;
    while (parts < 4) {
      size_t digits = 0;
      while (at < word.size() && std::isdigit(static_cast<unsigned char>(word[at])) && digits < 4) ++at, ++digits;
      if (digits == 0 || digits > 3) break;
      ++parts;
      if (parts == 4 || at >= word.size() || word[at] != '.') break;
      ++at;
    }
    if (parts == 4) return true;
  }
  return false;
}

// Whether a word of the command (a shell's text among them) names an
// address: a URL of any scheme or a numeric IPv4 address.
bool names_an_address(const std::vector<std::string>& argv) {
  return std::any_of(argv.begin(), argv.end(), [](const std::string& word) {
    return word.find("://") != std::string::npos || holds_ip_address(word);
  });
}

// The ended-execution fields shared by answers F and Q.
Json ended_answer(const CliExecutionRecord& record, const std::string& stdout_text, const std::string& stderr_text,
                  const std::vector<CliVerificationRecord>& verifications) {
  Json answer{{"ok", true},
              {"status", cli_execution_status_to_value(record.status)},
              {"exitCode", exit_code_value(record)},
              {"executionId", record.id},
              {"stdout", stdout_text},
              {"stderr", stderr_text},
              {"verifications", verification_values(verifications)}};
  // A run ended by one of its bounds says which.
  if (record.metadata.is_object()) {
    auto it = record.metadata.find("limitExceeded");
    if (it != record.metadata.end() && it->is_string()) answer["limitExceeded"] = *it;
  }
  // A failed run the app gave no network says so, and how to ask for it,
  // where the network may be why it failed: its output shows a connection
  // refused or a name not resolved, or the command names an address. The
  // program's own words ("Couldn't connect to server") would not say that
  // the app kept it offline; a failure of another kind is its own.
  const bool failed = record.status == CliExecutionStatus::kFailed || (record.exit_code && *record.exit_code != 0);
  if (failed && ran_without_network(record) &&
      (shows_connection_failure(stdout_text, stderr_text) || names_an_address(record.command)))
    answer["withoutNetwork"] = kWithoutNetworkNote;
  // A failed run whose output shows a setting of the person's home missing
  // says that its home was not the person's, as the note of the network
  // does.
  if (failed && ran_confined(record) && shows_missing_setting(stdout_text, stderr_text))
    answer["withoutHome"] = kOwnHomeNote;
  return answer;
}

Result<Json> poll_execution(const ShellRuntime& runtime, const std::string& execution_id, size_t max_chars) {
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionSnapshot> snapshot, runtime.load_snapshot(execution_id, max_chars));
  if (!snapshot) return make_error("execution not found: " + execution_id, ErrorKind::NotFound);
  const CliExecutionRecord& record = snapshot->execution;
  if (record.status == CliExecutionStatus::kRunning)
    return Json{{"ok", true},
                {"status", cli_execution_status_to_value(record.status)},
                {"executionId", record.id},
                {"message", kStillRunningMessage}};
  return ended_answer(record, snapshot->stdout_text, snapshot->stderr_text, snapshot->verifications);
}

Json escalation_id_of(const CliExecutionRecord& record) {
  if (record.metadata.is_object()) {
    auto it = record.metadata.find("escalationId");
    if (it != record.metadata.end() && it->is_string()) return *it;
  }
  return nullptr;
}

}  // namespace

Result<Json> run_shell_command_with(const ShellRuntime& runtime, const Json& arguments,
                                    const std::optional<std::string>& session_id,
                                    const std::optional<std::string>& tool_call_id) {
  const size_t max_chars = read_max_chars(arguments);
  if (auto execution_id = trimmed_string(arguments, "executionId"); execution_id && !execution_id->empty())
    return poll_execution(runtime, *execution_id, max_chars);

  auto command = trimmed_string(arguments, "command");
  if (!command || command->empty()) return make_error("command is required");
  std::optional<std::filesystem::path> cwd;
  if (const Json* given = member(arguments, "cwd"); given && given->is_string()) {
    ZARVO_TRY_ASSIGN(cwd, runtime.resolve_path(given->get<std::string>()));
  }
  ZARVO_TRY_ASSIGN(std::filesystem::path root, runtime.resolve_path("."));
  if (!cwd) cwd = std::move(root);
  const Json* use_pty = member(arguments, "usePty");

  ZARVO_TRY_ASSIGN(std::vector<std::string> argv, split_shell_words(*command));
  if (argv.empty()) return make_error("command is empty");

  CliExecuteRequest request;
  request.argv = std::move(argv);
  request.cwd = cwd->string();
  request.session_id = session_id;
  request.tool_id = tool_call_id;
  request.use_pty = use_pty && use_pty->is_boolean() && use_pty->get<bool>();
  ZARVO_TRY_ASSIGN(CliExecutionRecord record, runtime.execute(request));

  if (record.status == CliExecutionStatus::kAwaitingEscalation)
    return Json{{"ok", true},
                {"status", cli_execution_status_to_value(record.status)},
                {"executionId", record.id},
                {"command", *command},
                {"cwd", *request.cwd},
                {"escalationId", escalation_id_of(record)},
                {"message", kAwaitingApprovalMessage}};
  if (record.status == CliExecutionStatus::kRunning)
    return Json{{"ok", true},
                {"status", cli_execution_status_to_value(record.status)},
                {"executionId", record.id},
                {"command", *command},
                {"cwd", *request.cwd},
                {"message", kBackgroundMessage}};

  ZARVO_TRY_ASSIGN(std::optional<CliExecutionSnapshot> snapshot, runtime.load_snapshot(record.id, max_chars));
  Json answer = snapshot ? ended_answer(snapshot->execution, snapshot->stdout_text, snapshot->stderr_text,
                                        snapshot->verifications)
                         : ended_answer(record, "", "", {});
  answer["command"] = *command;
  answer["cwd"] = *request.cwd;
  return answer;
}

Result<Json> run_shell_command(const Json& arguments, AppState& state, const std::optional<std::string>& session_id,
                               const std::optional<std::string>& tool_call_id, bool from_local_program) {
  ShellRuntime runtime{
      [&](const std::string& path_text) { return resolve_workspace_tool_path(state, session_id, path_text); },
      [&](const CliExecuteRequest& given) {
        CliExecuteRequest request = given;
        request.from_local_program = from_local_program;
        return cli_execute(state, request, kShellForegroundLimit);
      },
      [&](const std::string& execution_id, size_t char_limit) {
        return load_cli_execution_snapshot(state, execution_id, char_limit);
      },
  };
  return run_shell_command_with(runtime, arguments, session_id, tool_call_id);
}

}  // namespace zarvo
