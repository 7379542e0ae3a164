// The approvals file: one digest per server id, written 0600 through a
// temporary file and a rename, read leniently (an unreadable file approves
// nothing).
#include "mcp/mcp_launch_approval.h"

#include <algorithm>
#include <mutex>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/command_environment_paths.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/file_hash.h"
#include "json/json_parse.h"
#include "json/json_write.h"
#include "mcp/mcp_code_copy.h"
#include "mcp/mcp_connection.h"
#include "mcp/mcp_server_confinement.h"

namespace zarvo {

namespace {

// Held while the approvals file is read or written.
std::mutex& approvals_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Held by each change of the approvals from its first read to its write,
// taken before `approvals_lock`: an approval copying a server's code (a few
// seconds for a large one) holds this alone, so the start of another
// server, which reads its approval, does not wait for the copy.
std::mutex& approval_changes_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::filesystem::path approvals_path() { return app_data_dir() / "mcp-approvals.json"; }

Json read_approvals() {
  auto text = read_file_text(approvals_path());
  if (!text.ok()) return Json::object();
  auto parsed = parse_bounded_json(text.value());
  return parsed.ok() && parsed.value().is_object() ? std::move(parsed).value() : Json::object();
}

Status write_approvals(const Json& approvals) {
  ZARVO_TRY_STATUS(create_private_dirs(app_data_dir()));
  return write_file_atomic(approvals_path(), json_compact_text(approvals), 0600);
}

Json read_approvals_now() {
  std::lock_guard lock(approvals_lock());
  return read_approvals();
}

Json bearer_variable(const McpServerRecord& record) {
  if (!record.oauth.is_object()) return nullptr;
  const Json::json_pointer nested("/zarvo/bearerTokenEnvVar");
  if (record.oauth.contains(nested)) return record.oauth.at(nested);
  auto it = record.oauth.find("bearerTokenEnvVar");
  return it != record.oauth.end() ? *it : Json(nullptr);
}

}  // namespace

std::string mcp_launch_digest(const McpServerRecord& record) {
  Json what{{"args", record.args ? Json(*record.args) : Json(nullptr)},
            {"bearerTokenEnvVar", bearer_variable(record)},
            {"command", record.command ? Json(*record.command) : Json(nullptr)},
            {"cwd", record.cwd ? Json(*record.cwd) : Json(nullptr)},
            {"env", record.env ? Json(*record.env) : Json(nullptr)},
            {"transport", record.transport},
            {"url", record.url ? Json(*record.url) : Json(nullptr)}};
  return sha256_text_hex(json_compact_text(what));
}

std::vector<std::filesystem::path> mcp_program_write_roots(const AppState& state) {
  std::vector<std::filesystem::path> roots{cli_environments_dir()};
  auto base = with_store(state, [](const AppStore& store) { return workspace_base_dir(store_settings(store)); });
  if (base.ok()) roots.insert(roots.begin(), std::move(base).value());
  return roots;
}

std::map<std::string, std::string> mcp_program_file_digests(const McpServerRecord& record,
                                                            const std::vector<std::filesystem::path>& write_roots) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  if (write_roots.empty()) return out;
  std::error_code ec;
  fs::path folder = record.cwd && !trim_text(*record.cwd).empty() ? fs::path(*record.cwd) : fs::current_path(ec);
  std::vector<fs::path> roots;
  for (const fs::path& root : write_roots) {
    fs::path real = fs::weakly_canonical(root, ec);
    roots.push_back(ec ? root.lexically_normal() : real);
  }
  auto inside = [&](const fs::path& path) {
    return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
      auto [end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
      return end == root.end();
    });
  };
  auto consider = [&](std::string_view text) {
    if (text.empty()) return;
    fs::path named(text);
    fs::path path = named.is_absolute() ? named : folder / named;
    // The file itself, through links, decides where it lies.
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec) real = path.lexically_normal();
    if (!inside(real) && !inside(path.lexically_normal())) return;
    if (!fs::exists(real, ec) || fs::is_directory(real, ec)) {
      // A name in such a folder that is no file now is kept as missing, so a
      // file put there later changes the approval too (folders are left out).
      if (!fs::exists(real, ec) && named.has_parent_path()) out[real.string()] = "missing";
      return;
    }
    auto digest = sha256_file_hex(real);
    out[real.string()] = digest.ok() ? std::move(digest).value() : "unreadable";
  };
  // A bare command name is found on PATH, not in the server's folder.
  if (record.command && record.command->find('/') != std::string::npos) consider(*record.command);
  if (record.args)
    for (const std::string& arg : *record.args) {
      consider(arg);
      if (size_t eq = arg.find('='); eq != std::string::npos) consider(std::string_view(arg).substr(eq + 1));
    }
  return out;
}

WritableCode mcp_server_writable_code(const McpServerRecord& record,
                                      const std::vector<std::filesystem::path>& write_roots) {
  if (record.transport != "stdio" || !record.command || trim_view(*record.command).empty() || write_roots.empty())
    return {};
  const auto env = mcp_effective_environment_map(record, mcp_host_environment());
  auto program = resolve_mcp_program(*record.command, env);
  std::vector<std::string> argv{program.ok() ? program.value() : trim_text(*record.command)};
  if (record.args) argv.insert(argv.end(), record.args->begin(), record.args->end());
  std::error_code ec;
  const std::string cwd = record.cwd && !trim_view(*record.cwd).empty() ? trim_text(*record.cwd)
                                                                        : std::filesystem::current_path(ec).string();
  std::vector<std::string> writable;
  for (const std::filesystem::path& root : write_roots) writable.push_back(root.string());
  return find_writable_code(argv, argv[0], cwd, env, writable, WritableCodeUse::kServer);
}

namespace {

// What is kept for an approval: the launch digest alone while no file is
// watched and no network granted (the form of every approval so far), else
// an object with what applies; a confined server's network comes with the
// copy of its code it runs ("codeCopy": its name and the folders taken).
Json approval_value(const McpServerRecord& record, const std::map<std::string, std::string>& code,
                    const std::string& modules, bool network, const McpCodeCopy* copy = nullptr) {
  if (code.empty() && modules.empty() && !network) return mcp_launch_digest(record);
  Json value{{"launch", mcp_launch_digest(record)}};
  if (!code.empty()) {
    Json files = Json::object();
    for (const auto& [path, digest] : code) files[path] = digest;
    value["code"] = std::move(files);
  }
  if (!modules.empty()) value["modules"] = sha256_text_hex(modules);
  if (network) value["network"] = true;
  if (network && copy) {
    Json places = Json::array();
    for (const auto& folder : copy->folders) places.push_back(folder.second);
    value["codeCopy"] = Json{{"name", copy->name}, {"folders", std::move(places)}};
  }
  return value;
}

// The copy a kept approval's network comes with, as it lies now; none when
// it names none or it is gone.
std::optional<McpCodeCopy> kept_code_copy(const std::string& server_id, const Json& kept) {
  const Json* copy = kept.is_object() ? find_member(kept, "codeCopy") : nullptr;
  if (!copy || !copy->is_object()) return std::nullopt;
  const Json* name = find_member(*copy, "name");
  const Json* folders = find_member(*copy, "folders");
  if (!name || !name->is_string() || !folders || !folders->is_array()) return std::nullopt;
  std::vector<std::string> places;
  for (const Json& folder : *folders) {
    if (!folder.is_string()) return std::nullopt;
    places.push_back(folder.get<std::string>());
  }
  return find_mcp_code_copy(server_id, name->get<std::string>(), places);
}

// Whether the server would start confined, its program found as its start
// finds it; the folders of its code there.
std::optional<std::vector<std::string>> confined_code_folders(const McpServerRecord& record,
                                                              const std::vector<std::filesystem::path>& write_roots) {
  if (!mcp_server_runs_confined(record, write_roots)) return std::nullopt;
  const auto env = mcp_effective_environment_map(record, mcp_host_environment());
  auto program = resolve_mcp_program(*record.command, env);
  return mcp_server_code_folders(record, program.ok() ? program.value() : *record.command, env, write_roots);
}

Json kept_approval(const std::string& server_id) {
  std::lock_guard lock(approvals_lock());
  const Json approvals = read_approvals();
  auto it = approvals.find(server_id);
  return it == approvals.end() ? Json(nullptr) : *it;
}

// The kept approval judged against the launch and its files as they are now.
McpLaunchApproval judged_approval(const Json& kept, const McpServerRecord& record,
                                  const std::vector<std::filesystem::path>& write_roots) {
  if (kept.is_null()) return McpLaunchApproval::NotApproved;
  const Json* kept_launch = kept.is_object() ? find_member(kept, "launch") : &kept;
  if (!kept_launch || !kept_launch->is_string() || *kept_launch != mcp_launch_digest(record))
    return McpLaunchApproval::NotApproved;
  const Json now = approval_value(record, mcp_program_file_digests(record, write_roots),
                                  mcp_server_writable_code(record, write_roots).stamp, false);
  auto same = [&](const char* member) {
    const Json* was = kept.is_object() ? find_member(kept, member) : nullptr;
    const Json* is = now.is_object() ? find_member(now, member) : nullptr;
    return (!was && !is) || (was && is && *was == *is);
  };
  return same("code") && same("modules") ? McpLaunchApproval::Approved : McpLaunchApproval::ProgramChanged;
}

bool grants_network(const Json& kept) {
  const Json* network = kept.is_object() ? find_member(kept, "network") : nullptr;
  return network && network->is_boolean() && network->get<bool>();
}

std::string copy_name_of(const Json& kept) {
  const Json* copy = kept.is_object() ? find_member(kept, "codeCopy") : nullptr;
  const Json* name = copy && copy->is_object() ? find_member(*copy, "name") : nullptr;
  return name && name->is_string() ? name->get<std::string>() : std::string();
}

}  // namespace

Status approve_mcp_server_launch(const McpServerRecord& record, const std::vector<std::filesystem::path>& write_roots,
                                 std::optional<bool> network) {
  const auto code = mcp_program_file_digests(record, write_roots);
  const std::string modules = mcp_server_writable_code(record, write_roots).stamp;
  std::lock_guard changing(approval_changes_lock());
  Json approvals = read_approvals_now();
  const bool asked = network.has_value();
  std::string previous_copy;
  if (auto it = approvals.find(record.id); it != approvals.end()) previous_copy = copy_name_of(*it);
  if (!network) {
    auto it = approvals.find(record.id);
    network = it != approvals.end() && grants_network(*it) &&
              judged_approval(*it, record, write_roots) == McpLaunchApproval::Approved;
  }
  // A confined server given the network runs the copy of its code taken
  // now, what the user approved; one too large for a copy is not given it.
  std::optional<McpCodeCopy> copy;
  if (*network) {
    if (auto folders = confined_code_folders(record, write_roots)) {
      auto taken = take_mcp_code_copy(record.id, record.name, *folders);
      if (!taken.ok() && asked) return std::move(taken).take_error();
      if (taken.ok()) copy = std::move(taken).value();
      else network = false;
    }
  }
  // The files the approval names are judged as the copy holds them: a
  // file swapped while the copy was taken is refused at the next start.
  auto judged_code = code;
  if (copy) {
    for (auto& [path, digest] : judged_code)
      for (const auto& [copied, place] : copy->folders) {
        const std::filesystem::path inside = std::filesystem::path(path).lexically_relative(place);
        if (inside.empty() || *inside.begin() == "..") continue;
        auto copied_digest = sha256_file_hex(std::filesystem::path(copied) / inside);
        digest = copied_digest.ok() ? std::move(copied_digest).value() : "missing";
        break;
      }
  }
  {
    std::lock_guard lock(approvals_lock());
    approvals[record.id] = approval_value(record, judged_code, modules, *network, copy ? &*copy : nullptr);
    ZARVO_TRY_STATUS(write_approvals(approvals));
  }
  // The copy the approval before named stays for a server still running
  // from it; older ones go.
  std::vector<std::string> keep{previous_copy};
  if (copy) keep.push_back(copy->name);
  drop_mcp_code_copies(record.id, keep);
  return ok_status();
}

McpLaunchApproval mcp_server_launch_approval(const McpServerRecord& record,
                                             const std::vector<std::filesystem::path>& write_roots) {
  return judged_approval(kept_approval(record.id), record, write_roots);
}

bool is_mcp_server_launch_approved(const McpServerRecord& record,
                                   const std::vector<std::filesystem::path>& write_roots) {
  return mcp_server_launch_approval(record, write_roots) == McpLaunchApproval::Approved;
}

Status forget_mcp_server_launch(const std::string& server_id) {
  std::lock_guard changing(approval_changes_lock());
  std::lock_guard lock(approvals_lock());
  Json approvals = read_approvals();
  drop_mcp_code_copies(server_id);
  if (!approvals.contains(server_id)) return ok_status();
  approvals.erase(server_id);
  return write_approvals(approvals);
}

Status retain_mcp_server_launches(const std::vector<McpServerRecord>& servers) {
  std::lock_guard changing(approval_changes_lock());
  std::lock_guard lock(approvals_lock());
  Json approvals = read_approvals();
  Json kept = Json::object();
  std::vector<std::string> ids;
  for (const McpServerRecord& server : servers) {
    ids.push_back(server.id);
    if (auto it = approvals.find(server.id); it != approvals.end()) kept[server.id] = *it;
  }
  retain_mcp_code_copies(ids);
  if (kept.size() == approvals.size()) return ok_status();
  return write_approvals(kept);
}

size_t remove_stale_mcp_code_copies_at_start() {
  std::lock_guard changing(approval_changes_lock());
  std::lock_guard lock(approvals_lock());
  const Json approvals = read_approvals();
  std::vector<std::pair<std::string, std::string>> named;
  for (auto it = approvals.begin(); it != approvals.end(); ++it)
    if (std::string name = copy_name_of(*it); !name.empty()) named.emplace_back(it.key(), std::move(name));
  return remove_stale_mcp_code_copies(named);
}

std::string mcp_launch_not_approved_text(const McpServerRecord& record) {
  return "MCP server `" + record.name + "` has not been approved to connect; approve it in the MCP view";
}

std::string mcp_program_changed_text(const McpServerRecord& record) {
  return "MCP 服务器的程序已改变，需要重新批准（" + record.name + "）";
}

McpLaunchJudgement judge_mcp_server_launch(const McpServerRecord& record,
                                           const std::vector<std::filesystem::path>& write_roots) {
  const Json kept = kept_approval(record.id);
  McpLaunchJudgement out;
  out.approval = judged_approval(kept, record, write_roots);
  if (out.approval != McpLaunchApproval::Approved || !grants_network(kept)) return out;
  // A confined server has the network only with the copy of its code it
  // runs; an approval from before copies were kept, or whose copy is gone,
  // starts it without.
  if (!mcp_server_runs_confined(record, write_roots)) {
    out.grant.network = true;
  } else if (auto copy = kept_code_copy(record.id, kept)) {
    out.grant = McpLaunchGrant{true, std::move(copy->folders)};
  }
  return out;
}

Result<McpLaunchGrant> check_mcp_server_launch(const McpServerRecord& record,
                                               const std::vector<std::filesystem::path>& write_roots) {
  McpLaunchJudgement judged = judge_mcp_server_launch(record, write_roots);
  switch (judged.approval) {
    case McpLaunchApproval::Approved: return std::move(judged.grant);
    case McpLaunchApproval::ProgramChanged: return make_error(mcp_program_changed_text(record));
    case McpLaunchApproval::NotApproved: break;
  }
  return make_error(mcp_launch_not_approved_text(record));
}

}  // namespace zarvo
