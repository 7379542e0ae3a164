// The trusted links at app folders kept in the settings, and the root that carries them.
#include "app_state/folder_link_trust.h"

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "app_state/workspace_root_standing.h"
#include "core/paths.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

Json stored_list(const Json& settings) {
  if (!settings.is_object()) return Json::array();
  auto it = settings.find(settings_key::kTrustedFolderLinks);
  if (it == settings.end()) return Json::array();
  if (it->is_string()) return parse_json_value(it->get<std::string>()).value_or(Json::array());
  return *it;
}

fs::path real_or_as_given(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : real;
}

}  // namespace

std::vector<TrustedFolderLink> stored_trusted_folder_links(const Json& settings) {
  std::vector<TrustedFolderLink> links;
  const Json list = stored_list(settings);
  if (!list.is_array()) return links;
  for (const Json& item : list) {
    Result<TrustedFolderLink> link = read_record_value<TrustedFolderLink>(item);
    if (link.ok() && !link->root.empty() && is_trustable_folder_link_name(link->name))
      links.push_back(std::move(link).value());
  }
  return links;
}

void store_trusted_folder_links(Json& settings, const std::vector<TrustedFolderLink>& links) {
  if (!settings.is_object()) settings = Json::object();
  if (links.empty()) {
    settings.erase(settings_key::kTrustedFolderLinks);
    return;
  }
  Json list = Json::array();
  for (const TrustedFolderLink& link : links) list.push_back(record_to_value(link));
  settings[settings_key::kTrustedFolderLinks] = std::move(list);
}

std::vector<fs::path> folders_kept_from_trusted_links(const Json& settings) {
  return {real_or_as_given(workspace_base_dir(settings)), real_or_as_given(app_data_dir())};
}

std::shared_ptr<const FolderLinkTrust> trusted_links_beneath(const AppState& state, const std::string& root) {
  FolderLinkTrust found;
  Json base_setting = Json::object();
  const bool read = visit_store(state, [&](const AppStore& store) {
    const Json& settings = store_settings(store);
    if (!settings.is_object() || !settings.contains(settings_key::kTrustedFolderLinks)) return;
    for (TrustedFolderLink& link : stored_trusted_folder_links(settings))
      if (link.root == root) found.links.push_back(std::move(link));
    if (auto it = settings.find(settings_key::kWorkspaceDir); it != settings.end())
      base_setting[settings_key::kWorkspaceDir] = *it;
  });
  if (!read || found.links.empty()) return nullptr;
  // Resolved outside the store lock: the real paths take the disk.
  found.kept_from = folders_kept_from_trusted_links(base_setting);
  return std::make_shared<const FolderLinkTrust>(std::move(found));
}

void note_trusted_links_at(const AppState& state, const fs::path& root) {
  note_held_root_link_trust(root, trusted_links_beneath(state, root.string()));
}

HeldFolder root_with_trusted_links(const AppState& state, HeldFolder root) {
  std::shared_ptr<const FolderLinkTrust> trust = trusted_links_beneath(state, root.path().string());
  note_held_root_link_trust(root.path(), trust);
  if (!trust) return root;
  return root.with_link_trust(std::move(trust));
}

}  // namespace zarvo
