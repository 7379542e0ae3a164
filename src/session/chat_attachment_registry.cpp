// The chat attachment registry.
#include "session/chat_attachment_registry.h"

#include <algorithm>

#include "app_state/file_lock_table.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "core/error_output.h"
#include "helpers/held_folder.h"
#include "helpers/record_path.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_parse.h"
#include "records/credential_protect.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingPrefix = ".zarvo/chat-attachments/";

int64_t now_ms_or_zero() {
  int64_t now = now_millis();
  return now < 0 ? 0 : now;
}

std::optional<std::string> entry_id(const Json& entry) {
  const Json* id = find_member(entry, "attachmentId");
  if (!id || !id->is_string()) return std::nullopt;
  return trim_text(id->get_ref<const std::string&>());
}

bool lifecycle_is(const Json& entry, std::string_view lifecycle) {
  const Json* value = find_member(entry, "lifecycle");
  return value && value->is_string() && value->get_ref<const std::string&>() == lifecycle;
}

Json copied_member(const Json& record, std::string_view key) {
  const Json* value = find_member(record, key);
  return value ? *value : Json(nullptr);
}

constexpr const char* kRegistryName = "registry.json";
// Far past any registry of entries this small; a larger one is unreadable.
constexpr uint64_t kRegistryLimit = 64ull << 20;

fs::path staging_inner() { return fs::path(".zarvo") / "chat-attachments"; }

// A workspace root held by its real path (the person's choice).
Result<HeldFolder> hold_root(const fs::path& root) {
  std::error_code ec;
  const fs::path real = fs::canonical(root, ec);
  if (ec) return Error{io_error_text(ec) + ": " + root.string()};
  return HeldFolder::open_real(real);
}

// The staging folder of the registry file at `registry`
// (<root>/.zarvo/chat-attachments/registry.json) beneath its root held, made
// where missing with `make`: a link in place of ".zarvo" or of the staging
// folder is refused.
Result<HeldFolder> staging_of_registry(const fs::path& registry, bool make) {
  ZARVO_TRY_ASSIGN(HeldFolder root, hold_root(registry.parent_path().parent_path().parent_path()));
  return root.folder(staging_inner(), make);
}

// Reads the file under the lock the caller holds: a corrupt one is moved
// aside beside it, within the staging folder.
std::vector<Json> read_registry_file(const HeldFolder& staging) {
  auto text = staging.read_file(kRegistryName, kRegistryLimit);
  if (text.ok() && !*text) return {};
  Result<Json> value = text.ok() ? parse_bounded_json(**text) : Result<Json>(Error{text.error()});
  if (value.ok() && value->is_array()) return std::vector<Json>(value->begin(), value->end());
  // A link at the registry's name is no registry of the app's: left alone.
  if (!text.ok() && text.error_kind() == ErrorKind::Refused) return {};
  const std::string aside =
      std::string(kRegistryName) + ".corrupt-" + std::to_string(std::max<int64_t>(now_millis(), 0));
  if (staging.rename(kRegistryName, aside).ok())
    write_error_line("[chat-attachment] registry could not be read; kept as " + staging.shown(aside).string());
  return {};
}

// Under the lock of the registry's path as the space names it (the one a
// send found when it began is the same path).
Status change_registry(const HeldFolder& staging, const fs::path& path,
                       const std::function<bool(std::vector<Json>&)>& change) {
  auto held = lock_file_path(path);
  std::vector<Json> entries = read_registry_file(staging);
  if (!change(entries)) return Status();
  Json array = Json::array();
  for (auto& e : entries) array.push_back(std::move(e));
  return staging.write_file(kRegistryName, json_pretty_text(array), 0600);
}

Result<fs::path> workspace_root_of(AppState& state) { return workspace_root(state); }

}  // namespace

fs::path chat_attachment_staging_dir(const fs::path& root) { return root / ".zarvo" / "chat-attachments"; }

Result<fs::path> chat_attachment_registry_path(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root_of(state));
  return chat_attachment_staging_dir(root) / kRegistryName;
}

std::vector<Json> read_chat_attachment_registry(AppState& state) {
  auto path = chat_attachment_registry_path(state);
  auto root = held_workspace_root(state);
  if (!path.ok() || !root.ok()) return {};
  // A read makes nothing: no staging folder is no registry.
  auto staging = root->folder(staging_inner());
  if (!staging.ok()) return {};
  auto held = lock_file_path(*path);
  return read_registry_file(*staging);
}

Status change_chat_attachment_registry(AppState& state, const std::function<bool(std::vector<Json>&)>& change) {
  ZARVO_TRY_ASSIGN(fs::path path, chat_attachment_registry_path(state));
  ZARVO_TRY_ASSIGN(HeldFolder staging, held_workspace_folder(state, staging_inner()));
  return change_registry(staging, path, change);
}

Status change_chat_attachment_registry(const fs::path& path, const std::function<bool(std::vector<Json>&)>& change) {
  ZARVO_TRY_ASSIGN(HeldFolder staging, staging_of_registry(path, true));
  return change_registry(staging, path, change);
}

std::set<std::string> collect_attachment_ids(const Json& attachments) {
  std::set<std::string> ids;
  auto take = [&](const Json& record) {
    if (auto id = json_non_empty_string(record, "attachmentId")) ids.insert(*id);
  };
  if (attachments.is_array()) {
    for (const Json& record : attachments) take(record);
  } else {
    take(attachments);
  }
  return ids;
}

namespace {

// The registry lies in the workspace, where the agent's commands write, so
// the path of a file the person chose (which may lie outside, or be the
// app's copy in the data folder) is kept beside a tag that only this user's
// key makes, of the attachment's id and that path.
constexpr std::string_view kPathSealPurpose = "chatatt1";
constexpr const char* kPathSealMember = "pathSeal";

std::string sealed_path_text(std::string_view id, std::string_view path) {
  std::string text(id);
  text.push_back('\0');
  text += path;
  return text;
}

}  // namespace

void register_chat_attachment(AppState& state, const Json& record) {
  auto id = json_non_empty_string(record, "attachmentId");
  if (!id) return;
  const int64_t now = now_ms_or_zero();
  Json entry = Json::object();
  entry["attachmentId"] = *id;
  entry["lifecycle"] = "pending";
  entry["createdAtMs"] = now;
  entry["updatedAtMs"] = now;
  for (std::string_view key : {"name", "kind", "workspaceRelativePath", "absolutePath", "mediaAssetId"})
    entry[std::string(key)] = copied_member(record, key);
  if (const Json* path = find_member(entry, "absolutePath"); path && path->is_string())
    entry[kPathSealMember] = credential_keyed_tag(kPathSealPurpose, sealed_path_text(*id, path->get<std::string>()));
  (void)change_chat_attachment_registry(state, [&](std::vector<Json>& entries) {
    for (Json& existing : entries) {
      if (entry_id(existing) == *id) {
        existing = entry;
        return true;
      }
    }
    entries.push_back(entry);
    return true;
  });
}

Status commit_chat_attachments(const fs::path& registry, const std::optional<Json>& attachments,
                               const std::string& session_id) {
  if (!attachments) return Status();
  std::set<std::string> ids = collect_attachment_ids(*attachments);
  if (ids.empty()) return Status();
  const int64_t now = now_ms_or_zero();
  return change_chat_attachment_registry(registry, [&](std::vector<Json>& entries) {
    bool changed = false;
    for (Json& entry : entries) {
      auto id = entry_id(entry);
      if (!entry.is_object() || !id || !ids.count(*id)) continue;
      entry["lifecycle"] = "committed";
      entry["updatedAtMs"] = now;
      if (!session_id.empty()) entry["sessionId"] = session_id;
      changed = true;
    }
    return changed;
  });
}

void remove_staged_attachment(const fs::path& root, const Json& relative_path) {
  if (!relative_path.is_string()) return;
  std::string relative = trim_text(relative_path.get_ref<const std::string&>());
  if (!relative.starts_with(kStagingPrefix)) return;
  std::string name = relative.substr(kStagingPrefix.size());
  // Only a file directly in the staging folder, and never the registry.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name == kRegistryName)
    return;
  // Beneath the root held: a link in place of the staging folder leads the
  // removal nowhere, and a link at the name is no staged copy.
  auto held = hold_root(root);
  if (!held.ok()) return;
  auto staging = held->folder(staging_inner());
  if (!staging.ok() || !staging->is_file(name)) return;
  (void)staging->remove(name);
}

Status discard_chat_attachments(AppState& state, const std::optional<Json>& attachments) {
  if (!attachments) return Status();
  std::set<std::string> ids = collect_attachment_ids(*attachments);
  if (ids.empty()) return Status();
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root_of(state));
  const int64_t now = now_ms_or_zero();
  return change_chat_attachment_registry(state, [&](std::vector<Json>& entries) {
    bool changed = false;
    for (Json& entry : entries) {
      auto id = entry_id(entry);
      if (!entry.is_object() || !id || !ids.count(*id) || !lifecycle_is(entry, "pending")) continue;
      remove_staged_attachment(root, copied_member(entry, "workspaceRelativePath"));
      entry["lifecycle"] = "deleted";
      entry["updatedAtMs"] = now;
      changed = true;
    }
    return changed;
  });
}

void sweep_chat_attachments(AppState& state, int64_t now_ms) {
  auto root = workspace_root_of(state);
  if (!root.ok()) return;
  (void)change_chat_attachment_registry(state, [&](std::vector<Json>& entries) {
    bool changed = false;
    for (Json& entry : entries) {
      if (!entry.is_object() || !entry_id(entry) || !lifecycle_is(entry, "pending")) continue;
      const Json* created = find_member(entry, "createdAtMs");
      if (!created || !created->is_number_integer()) continue;
      int64_t at =
          created->is_number_unsigned() ? static_cast<int64_t>(created->get<uint64_t>()) : created->get<int64_t>();
      if (at <= 0) continue;
      int64_t age = now_ms > at ? now_ms - at : 0;
      if (age < kAttachmentOrphanAgeMs) continue;
      remove_staged_attachment(*root, copied_member(entry, "workspaceRelativePath"));
      entry["lifecycle"] = "orphaned";
      entry["updatedAtMs"] = now_ms;
      changed = true;
    }
    return changed;
  });
}

std::map<std::string, std::string> registered_attachment_paths(AppState& state) {
  std::map<std::string, std::string> paths;
  const Result<fs::path> root = workspace_root(state);
  for (const Json& entry : read_chat_attachment_registry(state)) {
    auto id = entry_id(entry);
    if (!id || id->empty() || !(lifecycle_is(entry, "pending") || lifecycle_is(entry, "committed"))) continue;
    const Json* path = find_member(entry, "absolutePath");
    if (!path || !path->is_string()) continue;
    const std::string& text = path->get_ref<const std::string&>();
    // A place inside the workspace, or the path the app registered itself.
    const Json* seal = find_member(entry, kPathSealMember);
    const bool sealed =
        seal && seal->is_string() &&
        credential_keyed_tag_holds(kPathSealPurpose, sealed_path_text(*id, text), seal->get_ref<const std::string&>());
    if (sealed || (root.ok() && record_path_inside(*root, text).ok())) paths[*id] = text;
  }
  return paths;
}

}  // namespace zarvo
