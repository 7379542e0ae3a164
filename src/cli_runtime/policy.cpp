// The policy reads tokens in their compared form (trimmed, ASCII lower
// case) and never starts a process or reads a file. The word rules are a
// first line only: every confined run is held to its sandbox whatever the
// words say.
#include "cli_runtime/policy.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>

#include "cli_runtime/cli_store.h"
#include "core/paths.h"
#include "helpers/inert_words.h"
#include "helpers/shell_quoting.h"
#include "helpers/shell_text_commands.h"
#include "helpers/text_basics.h"
#include "helpers/file_hash.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr const char* kElevatedText = "请求提升权限（sudo/doas）";
constexpr const char* kGlobalInstallText = "将执行全局安装";
constexpr const char* kNetworkText = "需要网络访问";
constexpr const char* kOutsidePrefix = "将写入工作区外路径";

std::string compared(const std::string& token) { return text_ascii_lower(trim_view(token)); }

bool is_one_of(const std::string& word, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

bool is_option(const std::string& token) {
  std::string_view t = trim_view(token);
  return !t.empty() && t[0] == '-';
}

// A token after the program is one of the words.
bool args_contain_any(const std::vector<std::string>& argv, std::initializer_list<const char*> words) {
  for (size_t i = 1; i < argv.size(); ++i)
    if (is_one_of(compared(argv[i]), words)) return true;
  return false;
}

bool has_word_pair(const std::vector<std::string>& argv, const char* first, const char* second) {
  for (size_t i = 0; i + 1 < argv.size(); ++i)
    if (compared(argv[i]) == first && compared(argv[i + 1]) == second) return true;
  return false;
}

bool has_exact(const std::vector<std::string>& argv, std::initializer_list<const char*> words) {
  return std::any_of(argv.begin(), argv.end(), [&](const std::string& t) {
    const std::string exact = trim_text(t);
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return exact == w; });
  });
}

std::string first_arg(const std::vector<std::string>& argv) { return argv.size() > 1 ? compared(argv[1]) : ""; }

std::vector<std::string> write_targets(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  if (argv.empty()) return out;
  const std::string program = compared(argv[0]);
  auto last_non_option = [&](bool skip_urls) {
    for (size_t i = argv.size(); i-- > 1;)
      if (!is_option(argv[i]) && !(skip_urls && looks_like_http_url(argv[i]))) return std::vector<std::string>{argv[i]};
    return std::vector<std::string>{};
  };
  if (is_one_of(program, {"rm", "tee", "touch", "mkdir", "rmdir", "chmod", "chown", "mktemp", "truncate"})) {
    for (size_t i = 1; i < argv.size(); ++i)
      if (!is_option(argv[i])) out.push_back(argv[i]);
    return out;
  }
  if (is_one_of(program, {"cp", "mv", "ln", "install"})) return last_non_option(false);
  if (program == "sed" && has_exact(argv, {"-i", "--in-place"})) return last_non_option(false);
  if (program == "git" && first_arg(argv) == "clone") return last_non_option(true);
  return out;
}

bool needs_network(const std::vector<std::string>& argv, int depth = 0);

// How deep a shell's command text may start another shell's and still be
// read for what it needs.
constexpr int kShellTextDepth = 4;

// The words of a shell's command text the plain reading cannot take apart
// (a substitution, a loop, a variable), read loosely: split at white space,
// quotes and the shell's separators, each piece between separators one
// command.
std::vector<std::vector<std::string>> loose_shell_commands(const std::string& text) {
  std::vector<std::vector<std::string>> commands(1);
  std::string word;
  auto flush = [&] {
    if (!word.empty()) commands.back().push_back(std::exchange(word, std::string()));
  };
  for (char c : text) {
    if (std::string_view(";|&\n()`{}").find(c) != std::string_view::npos) {
      flush();
      if (!commands.back().empty()) commands.emplace_back();
    } else if (std::string_view(" \t\r'\"<>$=").find(c) != std::string_view::npos) {
      flush();
    } else {
      word.push_back(c);
    }
  }
  flush();
  return commands;
}

// A shell given a command text ("sh -c TEXT", or a cluster with c as
// "-lc"): whether the programs of the text need the network as they would
// alone.
std::optional<bool> shell_text_needs_network(const std::vector<std::string>& argv, int depth) {
  const std::string shell = fs::path(compared(argv[0])).filename().string();
  if (!is_one_of(shell, {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash"})) return std::nullopt;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string word = trim_text(argv[i]);
    if (!word.starts_with("-") || word.starts_with("--")) return std::nullopt;
    if (word.find('c') == std::string::npos) continue;
    if (i + 1 >= argv.size()) return std::nullopt;
    std::vector<std::string> positional(argv.begin() + static_cast<std::ptrdiff_t>(i + 2), argv.end());
    if (positional.empty()) positional.push_back(argv[0]);
    auto commands = shell_text_commands(argv[i + 1], positional);
    if (!commands) commands = loose_shell_commands(argv[i + 1]);
    return std::any_of(commands->begin(), commands->end(),
                       [&](const std::vector<std::string>& command) { return needs_network(command, depth + 1); });
  }
  return std::nullopt;
}

// The program a plain wrapper starts (timeout, nice, time, env with its
// assignments), for the network table; the argv itself for any other.
std::vector<std::string> past_wrappers(std::vector<std::string> argv) {
  for (int round = 0; round < 4 && !argv.empty(); ++round) {
    const std::string program = fs::path(compared(argv[0])).filename().string();
    size_t at = 1;
    if (program == "env") {
      while (at < argv.size() && trim_text(argv[at]).find('=') != std::string::npos) ++at;
    } else if (const PlainProgram* wrapper = plain_wrapper(program)) {
      if (options_end(*wrapper, argv, at)) return argv;
      if (program == "timeout") ++at;
    } else {
      return argv;
    }
    if (at >= argv.size()) return argv;
    argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return argv;
}

bool needs_network(const std::vector<std::string>& given, int depth) {
  if (given.empty()) return false;
  if (std::any_of(given.begin(), given.end(), looks_like_http_url)) return true;
  const std::vector<std::string> argv = past_wrappers(given);
  if (argv.empty()) return false;
  if (depth < kShellTextDepth)
    if (std::optional<bool> text = shell_text_needs_network(argv, depth)) return *text;
  // A program named by its path ("/usr/bin/curl") is the program.
  const std::string program =
      depth > 0 || argv.size() != given.size() ? fs::path(compared(argv[0])).filename().string() : compared(argv[0]);
  if (is_one_of(program, {"curl", "wget", "gh"})) return true;
  if (program == "git") return args_contain_any(argv, {"clone", "fetch", "pull", "push", "ls-remote"});
  if (program == "npm") return args_contain_any(argv, {"install", "add", "update", "publish", "view", "search"});
  if (program == "pnpm") return args_contain_any(argv, {"install", "add", "update", "publish", "view", "dlx"});
  if (program == "yarn") return args_contain_any(argv, {"install", "add", "up", "upgrade", "dlx"});
  if (is_one_of(program, {"pip", "pip3"})) return args_contain_any(argv, {"install", "download"});
  // "python3 -m pip install x" downloads and runs a package's setup code.
  if (is_one_of(program, {"python", "python3"}))
    return has_word_pair(argv, "pip", "install") || has_word_pair(argv, "pip", "download");
  if (program == "cargo") return args_contain_any(argv, {"install", "search", "publish", "update"});
  if (program == "uv")
    return args_contain_any(argv, {"add", "sync"}) || has_word_pair(argv, "tool", "install") ||
           has_word_pair(argv, "pip", "install");
  if (program == "go") return args_contain_any(argv, {"get", "install"}) || has_word_pair(argv, "mod", "download");
  return false;
}

bool has_custom_install_location(const CliExecuteRequest& request) {
  const auto& argv = request.argv;
  for (size_t i = 0; i + 1 < argv.size(); ++i) {
    const std::string exact = trim_text(argv[i]);
    if ((exact == "--root" || exact == "--prefix" || exact == "--dir") && !is_blank(argv[i + 1])) return true;
  }
  for (const char* name : {"GOBIN", "UV_TOOL_DIR", "UV_TOOL_BIN_DIR"}) {
    auto it = request.env.find(name);
    if (it != request.env.end() && !is_blank(it->second)) return true;
  }
  return false;
}

bool is_global_install(const std::vector<std::string>& argv, const CliExecuteRequest& request) {
  if (argv.empty()) return false;
  const std::string program = compared(argv[0]);
  if (is_one_of(program, {"npm", "pnpm"}))
    return args_contain_any(argv, {"install", "add", "update", "remove", "uninstall"}) &&
           has_exact(argv, {"-g", "--global"});
  if (program == "yarn") return first_arg(argv) == "global" && args_contain_any(argv, {"add", "remove", "upgrade"});
  if (program == "go" || program == "cargo")
    return first_arg(argv) == "install" && !has_custom_install_location(request);
  if (program == "uv") return has_word_pair(argv, "tool", "install") && !has_custom_install_location(request);
  return false;
}

// The commands a request's verification runs after it.
std::vector<const CliVerifyCustomCommand*> verification_commands(const CliExecuteRequest& request) {
  std::vector<const CliVerifyCustomCommand*> out;
  for (const CliVerifyRule& rule : request.verification_rules)
    if (const auto* command = std::get_if<CliVerifyCustomCommand>(&rule.body)) out.push_back(command);
  return out;
}

// What else of the request changes what runs or where, beside its words
// and folder: every variable it sets (name and value) and every command its
// verification runs (words and folder). A request with none of them adds
// nothing, so its fingerprint is the words' alone.
std::string request_fields_bytes(const CliExecuteRequest& request) {
  std::string bytes;
  for (const auto& [name, value] : request.env)
    bytes +=
        "\x1e"
        "env\x1f" +
        name + "=" + value;
  for (const CliVerifyCustomCommand* command : verification_commands(request))
    bytes +=
        "\x1e"
        "verify\x1f" +
        join_texts(command->argv, "\x1f") + "\x1d" + command->cwd.value_or("");
  return bytes;
}

std::vector<std::string> request_field_lines(const CliExecuteRequest& request, const std::string& cwd) {
  std::vector<std::string> lines;
  if (!cwd.empty()) lines.push_back("工作目录：" + cwd);
  // The names only: a value may be a secret, which no card or record keeps
  // (the fingerprint holds it as part of a digest).
  std::vector<std::string> names;
  for (const auto& [name, value] : request.env)
    if (std::find(request.app_env_names.begin(), request.app_env_names.end(), name) == request.app_env_names.end())
      names.push_back(name);
  if (!names.empty()) lines.push_back("命令自带的环境变量：" + join_texts(names, "、"));
  for (const CliVerifyCustomCommand* command : verification_commands(request)) {
    std::string line = "运行后的校验命令：" + shell_quoted_command(command->argv);
    if (command->cwd && !is_blank(*command->cwd)) line += "（工作目录 " + trim_text(*command->cwd) + "）";
    lines.push_back(line + "。它不随这条命令获得网络，需要更多权限时会另外请你批准");
  }
  return lines;
}

}  // namespace

std::pair<std::vector<std::string>, bool> strip_privilege_prefix(const std::vector<std::string>& argv) {
  if (!argv.empty() && is_one_of(compared(argv[0]), {"su", "sudo", "doas"}))
    return {std::vector<std::string>(argv.begin() + 1, argv.end()), true};
  return {argv, false};
}

bool looks_like_http_url(const std::string& token) {
  const std::string t = compared(token);
  return t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0;
}

std::optional<std::string> resolve_write_target(const std::string& cwd, const std::string& token) {
  const std::string t = trim_text(token);
  if (t.empty() || is_option(t) || looks_like_http_url(t)) return std::nullopt;
  fs::path target;
  if (t == "~") target = home_dir();
  else if (t.rfind("~/", 0) == 0) target = home_dir() / t.substr(2);
  else if (fs::path(t).is_absolute()) target = t;
  else target = fs::path(cwd) / t;
  return normalize_path_lexically(target.string());
}

std::vector<std::string> rule_codes_for_reasons(const std::vector<std::string>& reasons) {
  std::vector<std::string> out;
  for (const auto& reason : reasons) {
    if (reason == kElevatedText) out.push_back("elevated-privilege");
    else if (reason == kGlobalInstallText) out.push_back("global-install");
    else if (reason == kNetworkText) out.push_back("network-access");
    else if (reason.rfind(kOutsidePrefix, 0) == 0) out.push_back("outside-workspace-write");
    else out.push_back("policy-check");
  }
  return out;
}

std::optional<CliPermissionEvaluation> evaluate_cli_escalation_need(const CliExecuteRequest& request,
                                                                    const std::optional<std::string>& workspace_root,
                                                                    const std::string& cwd) {
  const auto [argv, elevated] = strip_privilege_prefix(request.argv);
  std::vector<std::string> outside;
  if (workspace_root && !argv.empty())
    for (const auto& target : write_targets(argv))
      if (auto resolved = resolve_write_target(cwd, target); resolved && !path_within_root(*resolved, *workspace_root))
        outside.push_back(*resolved);
  const bool network = needs_network(argv);
  const bool global = is_global_install(argv, request);
  if (!elevated && !global && !network && outside.empty()) return std::nullopt;

  CliPermissionEvaluation out;
  // As the shell reads it back: a word with a space or a quote inside is
  // shown as the one word the program gets.
  out.command_preview = shell_quoted_command(request.argv);
  if (elevated) out.permission_summary.push_back(kElevatedText);
  if (global) out.permission_summary.push_back(kGlobalInstallText);
  if (network) out.permission_summary.push_back(kNetworkText);
  if (!outside.empty())
    out.permission_summary.push_back(std::string(kOutsidePrefix) + ": " + join_texts(outside, ", "));
  out.description = join_texts(out.permission_summary, "；");
  out.triggered_rules = rule_codes_for_reasons(out.permission_summary);
  out.requested_permissions = {network, !outside.empty(), false, global, elevated, outside};

  std::string bytes = join_texts(request.argv, "\x1f") + cwd;
  for (bool fact : {network, !outside.empty(), global, elevated}) bytes.push_back(fact ? '1' : '0');
  for (const auto& path : outside) bytes += path;
  bytes += request_fields_bytes(request);
  out.command_fingerprint = sha256_text_hex(bytes).substr(0, 16);
  out.request_details = request_field_lines(request, cwd);

  out.reason = elevated           ? CliEscalationReason::kElevatedPrivilege
               : global           ? CliEscalationReason::kGlobalInstall
               : !outside.empty() ? CliEscalationReason::kPathOutsideWorkspace
                                  : CliEscalationReason::kNetworkAccess;
  out.workspace_root = workspace_root;
  return out;
}

std::optional<std::string> policy_workspace_root(AppState& state, const CliEnvironmentRecord& environment) {
  if (environment.workspace_root) return environment.workspace_root;
  auto root = current_workspace_root(state);
  if (!root.ok()) return std::nullopt;
  return *root;
}

CliPermissionGrantSet evaluate_cli_permissions(AppState& state, const CliExecuteRequest& request,
                                               const CliEnvironmentRecord& environment, const std::string& cwd) {
  auto evaluation = evaluate_cli_escalation_need(request, policy_workspace_root(state, environment), cwd);
  return evaluation ? evaluation->requested_permissions : CliPermissionGrantSet{};
}

}  // namespace zarvo
