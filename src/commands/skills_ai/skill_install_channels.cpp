// "skills:marketplace", "skills:market-install", "skills:install-from-repo"
// and "skills:uninstall". Every skill an install copies is stored switched
// off by the reload after it: it runs only once the user enables it; one a
// kill left unanswered is stored off at the next start, from its journal.
// The install roots are reached beneath held folders: the workspace's
// "skills" beneath the held workspace root, the user root beneath its own.
#include <functional>
#include <optional>

#include "app_state/settings_keys.h"
#include "app_state/store_save.h"
#include "app_state/workspace.h"
#include "file_refs/opened_files.h"
#include "commands/skills_ai/skills_ai_channels.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "skills/skill_catalog.h"
#include "skills/skill_install_journal.h"
#include "skills/skill_installer.h"
#include "skills/skill_marketplace.h"
#include "skills/skill_state_ops.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> workspace_text(AppState& state) {
  auto root = workspace_root(state);
  if (!root.ok()) return std::nullopt;
  return root->string();
}

// A configured address: https, or http on 127.0.0.1 (tests); else the default.
std::string configured_url(const AppState& state, const char* key, const std::string& fallback) {
  auto settings = read_app_settings(state);
  if (!settings.ok()) return fallback;
  auto value = json_non_empty_string(*settings, key);
  if (!value) return fallback;
  if (value->starts_with("https://") || value->starts_with("http://127.0.0.1:") ||
      value->starts_with("http://127.0.0.1/"))
    return *value;
  return fallback;
}

std::string github_base(const AppState& state) {
  std::string base = configured_url(state, settings_key::kSkillGithubBaseUrl, kDefaultGithubBaseUrl);
  if (!base.ends_with('/')) base += '/';
  return base;
}

std::string registry_url(const AppState& state) {
  return configured_url(state, settings_key::kSkillMarketplaceRegistryUrl, kDefaultSkillMarketplaceRegistryUrl);
}

template <class Request>
Result<Request> read_market_payload(const Json& payload, const std::string& channel) {
  auto request = read_record_value<Request>(payload.is_null() ? Json::object() : payload);
  if (!request.ok()) return Error{channel + " payload invalid: " + request.error()};
  return std::move(request).value();
}

// The workspace's "skills" folder beneath the held workspace root.
std::function<Result<HeldFolder>()> held_workspace_skills(AppState& state) {
  return [&state] { return held_workspace_folder(state, "skills"); };
}

Result<Json> install_and_reply(AppState& state, RepoSkillInstallRequest request) {
  request.github_base = github_base(state);
  request.workspace_skills = held_workspace_skills(state);
  // A folder the window's person names is theirs to choose; any other
  // caller's lies in the workspace, judged on the folder opened.
  request.open_local_source = [&state](const fs::path& path) { return open_caller_named_folder(state, path); };
  SkillInstallJournal journal;
  request.before_move_in = [&journal](const std::string& name) { return journal.add(name); };
  Result<RepoSkillInstallResult> result = install_repo_skills(request, user_skills_root());
  // What was moved in is stored off, a failed install's too; the journal
  // goes once that is on the disk.
  if (!journal.names().empty()) {
    reload_skills_after_change(state, journal.names());
    if (wait_for_store_saved(state, kTypedChangeSaveLimit).ok()) journal.settle();
  }
  if (!result.ok()) return std::move(result).take_error();
  return Json{{"success", true},
              {"source", result->source},
              {"refName", result->ref_name ? Json(*result->ref_name) : Json(nullptr)},
              {"scope", result->scope},
              {"installRoot", result->install_root},
              {"installed", installed_skills_json(result->installed)}};
}

}  // namespace

Result<Json> skills_marketplace(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto request, read_market_payload<QuendaSkillMarketplaceRequest>(payload, "skills:marketplace"));
  ZARVO_TRY_ASSIGN(SkillMarketplaceRegistry registry,
                   fetch_skill_marketplace_registry(request.url, registry_url(state)));
  ZARVO_TRY_ASSIGN(std::set<std::string> installed, stored_skill_names_lowercase(state));
  Json skills = Json::array();
  for (const QuendaSkillMarketplaceEntry& entry : registry.entries) {
    bool is_installed =
        installed.count(text_ascii_lower(entry.id)) > 0 || installed.count(text_ascii_lower(entry.name)) > 0;
    skills.push_back(Json{{"id", entry.id},
                          {"name", entry.name},
                          {"author", entry.author},
                          {"description", entry.description},
                          {"repo", entry.repo},
                          {"installed", is_installed}});
  }
  return Json{{"success", true}, {"registryUrl", registry.url}, {"skills", std::move(skills)}};
}

Result<Json> skills_market_install(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto request,
                   read_market_payload<QuendaSkillMarketInstallRequest>(payload, "skills:market-install"));
  std::optional<std::string> repo;
  if (request.repo && !is_blank(*request.repo)) {
    repo = trim_text(*request.repo);
  } else {
    std::string key = trim_text(request.id ? *request.id : request.slug.value_or(""));
    if (!key.empty()) {
      auto registry = fetch_skill_marketplace_registry(std::nullopt, registry_url(state));
      if (registry.ok())
        for (const QuendaSkillMarketplaceEntry& entry : registry->entries)
          if (entry.id == key) {
            repo = entry.repo;
            break;
          }
    }
  }
  if (repo) {
    // The marketplace names repositories, never a folder on this disk.
    if (!is_git_repository_source(*repo))
      return Error{"技能市场的条目「" + *repo + "」指向一个本机文件夹，不是仓库地址，未安装：市场只安装仓库里的技能",
                   ErrorKind::Refused};
    RepoSkillInstallRequest install;
    install.source = *repo;
    install.ref = request.ref_name ? request.ref_name : request.ref;
    install.scope = "user";
    install.workspace_root = workspace_text(state);
    return install_and_reply(state, std::move(install));
  }
  std::string name = request.slug ? *request.slug : request.id.value_or("");
  if (name.empty()) return skill_refusal("缺少技能 slug");
  SkillRecord record = market_skill_location(name);
  std::optional<fs::path> path = resolve_skill_folder(record, std::nullopt);
  if (!path) return skill_refusal("无法解析技能文件路径");
  ZARVO_TRY_STATUS(write_skill_file(record, *path));
  reload_skills_after_change(state, {name});
  return Json{{"success", true},
              {"displayName", name},
              {"location", record.location},
              {"path", path->string()},
              {"placeholder", true},
              {"requiresCliRuntimeBootstrap", true},
              {"summary",
               "Market skill registered as a placeholder only. External CLI tools and runtimes must be provisioned "
               "through cli_runtime.*."}};
}

Result<Json> skills_install_from_repo(AppState& state, const Json& payload, ChannelCaller caller) {
  auto source = first_payload_text(payload, {"source", "url", "repo"});
  if (!source) return skill_refusal("缺少技能仓库 URL");
  RepoSkillInstallRequest request;
  request.source = *source;
  if (const Json* paths = find_member(payload, "paths"); paths && paths->is_array())
    for (const Json& item : *paths)
      if (auto text = json_self_text(item)) request.paths.push_back(*text);
  if (auto path = json_non_empty_string(payload, "path")) request.paths.push_back(*path);
  request.scope = json_non_empty_string(payload, "scope");
  request.workspace_root = workspace_text(state);
  request.ref = first_payload_text(payload, {"ref", "refName"});
  // The address the person typed may be their own server, as a folder of
  // theirs may be anywhere; what the model or a program names is not theirs.
  if (caller == ChannelCaller::Window) request.reach = RepositoryReach::OwnNetwork;
  return install_and_reply(state, std::move(request));
}

Result<Json> skills_uninstall(AppState& state, const Json& payload) {
  auto name = first_payload_text(payload, {"name", "skill"});
  if (!name) return skill_refusal("技能名称不能为空");
  std::optional<std::string> workspace = workspace_text(state);
  ZARVO_TRY_ASSIGN(std::optional<SkillRecord> found, find_skill_record_by_name(state, *name));
  if (!found) return skill_refusal("技能不存在");
  if (is_builtin_skill(*found)) return skill_refusal("内置技能不可删除");
  SkillUninstallRequest request;
  request.name = *name;
  request.scope = resolve_skill_removal_scope(json_non_empty_string(payload, "scope"), found->source_scope);
  request.workspace_root = workspace;
  request.workspace_skills = held_workspace_skills(state);
  ZARVO_TRY_ASSIGN(SkillUninstallResult result, uninstall_skill_folder(request, user_skills_root()));
  reload_skills_after_change(state);
  return Json{{"success", true},
              {"name", result.name},
              {"scope", result.scope},
              {"installRoot", result.install_root},
              {"removedPath", result.removed_path}};
}

}  // namespace zarvo
