// Describing, trusting and untrusting a person's own link at an app folder.
#include "commands/spaces/folder_link_channels.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "app_state/folder_link_trust.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_undo.h"
#include "app_state/workspace.h"
#include "helpers/request_payload.h"
#include "helpers/time_texts.h"
#include "helpers/trusted_folder_link.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/indexer_runs.h"
#include "records/space_record.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct FolderLinkRequest {
  std::string root;
  std::string name;
  // What the window was shown of the link (from the describe), for a trust.
  std::string identity;
  static constexpr std::string_view record_name = "FolderLinkRequest";
  template <class Self = FolderLinkRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("root", &Self::root), field("name", &Self::name), field("identity", &Self::identity)};
  }
};

constexpr const char* kChangedSinceShown = "这个链接在你查看之后被改动了，请重新查看";

// A trust given or taken back at the knowledge folder: the notes, videos and
// sources are read again from where the folder now leads (or from nothing),
// and the catalogue with them.
void after_trust_changed(AppState& state, const std::string& name) {
  if (name != "knowledge") return;
  (void)reload_knowledge_from_disk(state);
  // The list answers from the catalogue: made again before the trust answers,
  // so the view that asked reads it at once; the files' index follows.
  (void)refresh_knowledge_catalog(state);
  schedule_knowledge_index_job(state, "folder-link-trust");
}

Error not_an_app_folder(const std::string& name) {
  return Error{"「" + name + "」不是应用的文件夹，不能信任链接", ErrorKind::InvalidInput};
}

std::vector<TrustedFolderLink> trusted_links_now(const AppState& state) {
  Result<std::vector<TrustedFolderLink>> links =
      with_store(state, [](const AppStore& store) { return stored_trusted_folder_links(store_settings(store)); });
  return links.ok() ? std::move(links).value() : std::vector<TrustedFolderLink>{};
}

// What the trusted link answers now: its folder opened, or why it is not.
std::optional<std::string> trusted_link_refusal(const HeldFolder& root, const TrustedFolderLink& link) {
  Result<HeldFolder> opened = root.folder(link.name);
  if (opened.ok()) return std::nullopt;
  return opened.error();
}

Json trusted_link_value(const TrustedFolderLink& link) {
  return Json{{"root", link.root},
              {"name", link.name},
              {"path", (fs::path(link.root) / link.name).string()},
              {"target", link.target},
              {"trustedAt", link.trusted_at}};
}

}  // namespace

Result<Json> workspace_describe_folder_link(AppState& state, const Json& payload) {
  const FolderLinkRequest request = read_lenient_payload<FolderLinkRequest>(payload);
  if (!is_trustable_folder_link_name(request.name)) return not_an_app_folder(request.name);
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  Json answer{{"name", request.name},
              {"path", root.shown(request.name).string()},
              {"isLink", false},
              {"trusted", false},
              {"trustable", false}};
  // The name itself, whether or not a trust follows it.
  struct stat entry {};
  if (::fstatat(root.fd(), request.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(entry.st_mode))
    return answer;
  answer["isLink"] = true;
  Result<fs::path> target = folder_link_target(root.fd(), root.path(), request.name);
  answer["target"] = target.ok() ? target->string() : std::string();
  const std::vector<TrustedFolderLink> links = trusted_links_now(state);
  auto trusted = std::find_if(links.begin(), links.end(), [&](const TrustedFolderLink& link) {
    return link.root == root.path().string() && link.name == request.name;
  });
  if (trusted != links.end()) {
    answer["trusted"] = true;
    std::optional<std::string> why = trusted_link_refusal(root, *trusted);
    if (!why) return answer;
    answer["reason"] = *why;
  }
  // A link not trusted, or trusted but changed since: what a trust now would
  // record, named so that the trust takes only this one.
  Result<Json> settings = read_app_settings(state);
  Result<TrustedFolderLink> judged =
      judge_folder_link(root.fd(), root.path(), request.name,
                        folders_kept_from_trusted_links(settings.ok() ? *settings : Json()));
  if (judged.ok()) {
    answer["trustable"] = true;
    answer["target"] = judged->target;
    answer["identity"] = folder_link_identity(*judged);
  } else if (!answer.contains("reason")) {
    answer["reason"] = judged.error();
  }
  return answer;
}

Result<Json> workspace_trust_link(AppState& state, const Json& payload) {
  const FolderLinkRequest request = read_lenient_payload<FolderLinkRequest>(payload);
  if (!is_trustable_folder_link_name(request.name)) return not_an_app_folder(request.name);
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_ASSIGN(TrustedFolderLink link,
                   judge_folder_link(root.fd(), root.path(), request.name, folders_kept_from_trusted_links(settings)));
  // Only the link and the folder the person was shown: one renamed over it,
  // or removed and made again toward elsewhere, is looked at anew first.
  if (request.identity.empty() || request.identity != folder_link_identity(link))
    return Error{kChangedSinceShown, ErrorKind::Busy};
  link.trusted_at = now_iso_text();
  auto same_place = [&](const TrustedFolderLink& other) { return other.root == link.root && other.name == link.name; };
  std::optional<TrustedFolderLink> before;
  ZARVO_TRY_ASSIGN(bool stored_now, change_store(state, [&](AppStore& store) {
                     Json& stored = store_settings(store);
                     std::vector<TrustedFolderLink> links = stored_trusted_folder_links(stored);
                     auto it = std::find_if(links.begin(), links.end(), same_place);
                     if (it != links.end()) {
                       before = *it;
                       *it = link;
                     } else {
                       links.push_back(link);
                     }
                     store_trusted_folder_links(stored, links);
                     return true;
                   }));
  (void)stored_now;
  // A write that failed takes this trust back out, unless it changed since.
  ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
    Json& stored = store_settings(store);
    std::vector<TrustedFolderLink> links = stored_trusted_folder_links(stored);
    auto it = std::find_if(links.begin(), links.end(), same_place);
    if (it == links.end() || !(*it == link)) return false;
    if (before) *it = *before;
    else links.erase(it);
    store_trusted_folder_links(stored, links);
    return true;
  }));
  // The roads that know the root by its path follow the link from now on.
  note_trusted_links_at(state, root.path());
  after_trust_changed(state, link.name);
  return Json{{"success", true}, {"link", trusted_link_value(link)}};
}

Result<Json> workspace_untrust_link(AppState& state, const Json& payload) {
  FolderLinkRequest request = read_lenient_payload<FolderLinkRequest>(payload);
  if (request.root.empty()) {
    ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
    request.root = root.path().string();
  }
  std::optional<TrustedFolderLink> removed;
  ZARVO_TRY_ASSIGN(bool changed, change_store(state, [&](AppStore& store) {
                     Json& stored = store_settings(store);
                     std::vector<TrustedFolderLink> links = stored_trusted_folder_links(stored);
                     auto it = std::find_if(links.begin(), links.end(), [&](const TrustedFolderLink& link) {
                       return link.root == request.root && link.name == request.name;
                     });
                     if (it == links.end()) return StoreChange<bool>{false, false};
                     removed = *it;
                     links.erase(it);
                     store_trusted_folder_links(stored, links);
                     return StoreChange<bool>{true, true};
                   }));
  if (changed) {
    ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
      Json& stored = store_settings(store);
      std::vector<TrustedFolderLink> links = stored_trusted_folder_links(stored);
      if (std::any_of(links.begin(), links.end(), [&](const TrustedFolderLink& link) {
            return link.root == removed->root && link.name == removed->name;
          }))
        return false;
      links.push_back(*removed);
      store_trusted_folder_links(stored, links);
      return true;
    }));
    // Nor do they follow a link whose trust was taken back.
    note_trusted_links_at(state, request.root);
    after_trust_changed(state, request.name);
  }
  return Json{{"success", true}};
}

Result<Json> workspace_list_trusted_links(AppState& state, const Json&) {
  Result<HeldFolder> active = held_workspace_root(state);
  // Where each space's root lies now, to tell a link of another space from
  // one whose workspace folder was moved since it was trusted.
  Result<std::vector<std::pair<std::string, std::string>>> roots = with_store(state, [](const AppStore& store) {
    const fs::path base = workspace_base_dir(store_settings(store));
    std::vector<std::pair<std::string, std::string>> out;
    for (const SpaceRecord& space : store_list<SpaceRecord>(store))
      out.emplace_back(space_root_path(base, space.id).string(), space.name);
    return out;
  });
  Json links = Json::array();
  for (const TrustedFolderLink& link : trusted_links_now(state)) {
    Json item = trusted_link_value(link);
    if (active.ok() && link.root == active->path().string()) {
      std::optional<std::string> why = trusted_link_refusal(*active, link);
      item["holds"] = !why.has_value();
      if (why) item["reason"] = *why;
    } else {
      std::optional<std::string> space_name;
      if (roots.ok())
        for (const auto& [root, name] : *roots)
          if (root == link.root) space_name = name;
      item["place"] = space_name ? "otherSpace" : "moved";
      if (space_name) item["spaceName"] = *space_name;
    }
    links.push_back(std::move(item));
  }
  return Json{{"links", std::move(links)}};
}

}  // namespace zarvo
