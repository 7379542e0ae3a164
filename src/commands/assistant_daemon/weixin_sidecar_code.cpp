// The sidecar's code judged once per start and per approval; it reads and
// copies files, starts nothing.
#include "commands/assistant_daemon/weixin_sidecar_code.h"

#include <filesystem>
#include <map>

#include "core/paths.h"
#include "helpers/file_hash.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_launch_approval.h"
#include "mcp/mcp_server_confinement.h"

extern char** environ;

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// This program's variables with the launch's own in place of those of the
// same name: what the sidecar is started with.
std::map<std::string, std::string> sidecar_variables(const SidecarLaunch& launch) {
  std::map<std::string, std::string> vars;
  for (char** var = environ; var && *var; ++var) {
    const std::string_view entry(*var);
    const size_t eq = entry.find('=');
    if (eq != std::string_view::npos) vars[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
  }
  for (const auto& [name, value] : launch.env) vars[name] = value;
  return vars;
}

bool lies_in_a_real_root(const std::string& path, const std::vector<std::string>& roots) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  for (const std::string& root : roots) {
    std::error_code root_ec;
    const fs::path real_root = fs::weakly_canonical(root, root_ec);
    if (!root_ec && real_path_lies_within(real, real_root)) return true;
  }
  return false;
}

}  // namespace

SidecarCodeGround sidecar_code_ground(const AppState& state) {
  SidecarCodeGround ground;
  for (const fs::path& root : mcp_program_write_roots(state)) ground.writable.push_back(root.string());
  ground.pin_folder = (app_data_dir() / "assistant" / "sidecar-pinned").string();
  return ground;
}

SidecarCode judge_sidecar_code(const SidecarLaunch& launch, const SidecarCodeGround& ground) {
  SidecarCode code;
  code.argv = launch.argv;
  if (launch.argv.empty()) return code;
  Json launched{{"argv", launch.argv}, {"cwd", launch.cwd ? Json(*launch.cwd) : Json(nullptr)}, {"env", Json::array()}};
  for (const auto& [name, value] : launch.env) launched["env"].push_back(Json::array({name, value}));
  code.launch = sha256_text_hex(json_compact_text(launched));

  const std::map<std::string, std::string> vars = sidecar_variables(launch);
  McpServerRecord record;
  record.transport = "stdio";
  record.command = launch.argv[0];
  record.args = std::vector<std::string>(launch.argv.begin() + 1, launch.argv.end());
  record.cwd = launch.cwd;
  record.env = std::map<std::string, std::string>(launch.env.begin(), launch.env.end());
  auto resolved = resolve_mcp_program(launch.argv[0], vars);
  const std::string program = resolved.ok() ? *resolved : launch.argv[0];
  std::vector<fs::path> roots(ground.writable.begin(), ground.writable.end());
  code.names_writable = mcp_server_names_write_root(record, program, vars, roots);
  if (!code.names_writable) return code;
  if (lies_in_a_real_root(program, ground.writable)) {
    code.unpinnable = "它的程序 " + program + " 本身就在那里";
    return code;
  }
  std::vector<std::string> argv = launch.argv;
  argv[0] = program;
  std::error_code ec;
  const std::string cwd = launch.cwd ? *launch.cwd : fs::current_path(ec).string();
  WritableCode found =
      find_writable_code(argv, program, cwd, vars, ground.writable, WritableCodeUse::kEscalation, ground.pin_folder);
  if (found.once_only) {
    code.unpinnable = found.notes.empty() ? std::string("应用读不懂它的命令") : join_texts(found.notes, "；");
    return code;
  }
  code.stamp = found.stamp;
  for (const auto& [word, path] : found.programs)
    if (word < argv.size()) argv[word] = path;
  if (found.pinned && found.pinned->word < argv.size()) {
    argv[found.pinned->word] = found.pinned->copy;
    code.hold = found.pinned->hold;
  }
  code.argv = std::move(argv);
  return code;
}

Json sidecar_approval_value(const SidecarCode& code) {
  return Json{{"launch", code.launch}, {"code", sha256_text_hex(code.stamp)}};
}

bool sidecar_approval_covers(const Json& approval, const SidecarCode& code) {
  if (!approval.is_object()) return false;
  const Json expected = sidecar_approval_value(code);
  return approval.value("launch", std::string()) == expected["launch"] &&
         approval.value("code", std::string()) == expected["code"];
}

}  // namespace zarvo
