// Resolving the file references of tools and media jobs against a session.
#include "session/session_attachment_paths.h"

#include <algorithm>
#include <utility>

#include "app_state/app_state.h"
#include "app_state/session_file_names.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "file_refs/document_source_seal.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "records/chat_records.h"
#include "records/document_source_record.h"
#include "records/session_runtime_records.h"
#include "session/chat_attachment_registry.h"
#include "session/file_references.h"
#include "session/history_messages.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxSearchDepth = 8;

// A plain file or folder, never a link the agent's commands left below the
// workspace root.
bool path_exists(const fs::path& path, const fs::path& workspace_root) {
  const std::optional<struct stat> info = local_entry_at(path, workspace_root);
  return info && !S_ISLNK(info->st_mode);
}

// True when the path exists and its real path lies inside one of the folders.
bool real_path_in_folders(const fs::path& path, const AttachmentSearchFolders& folders) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return false;
  for (const auto& folder : folders.folders) {
    fs::path root = fs::canonical(folder, ec);
    if (ec) continue;
    auto [root_end, real_it] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (root_end == root.end()) return true;
  }
  return false;
}

// A local path found in a value: any path of the session's own messages; only
// a path inside a search folder when a tool wrote it.
std::optional<std::string> admitted(std::string path, const AttachmentSearchFolders& folders, LocalPathTrust trust) {
  if (trust == LocalPathTrust::Any || real_path_in_folders(path, folders)) return path;
  return std::nullopt;
}

std::optional<std::string> url_last_segment(const std::string& url) {
  std::string_view head = std::string_view(url).substr(0, url.find('?'));
  size_t cut = head.rfind('/');
  std::string_view segment = cut == std::string_view::npos ? head : head.substr(cut + 1);
  std::string trimmed = trim_text(segment);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> match_object(const Json& object, std::string_view request, std::string_view requested_name,
                                        const AttachmentSearchFolders& folders, LocalPathTrust trust) {
  auto text = [&](const char* key) { return json_non_empty_string(object, key); };
  std::optional<std::string> local = text("absolutePath");
  if (!local) local = text("originalAbsolutePath");
  std::optional<std::string> path = text("path");
  if (!local && path && is_absolute_reference(*path)) local = path;
  std::optional<std::string> relative = text("workspaceRelativePath");
  if (!relative) relative = text("toolPath");
  if (!relative) relative = text("relativePath");
  if (!relative && path && !is_absolute_reference(*path)) relative = path;
  std::optional<std::string> url = text("previewUrl");
  if (!url) url = text("localUrl");

  std::vector<std::string> labels;
  for (const char* key : {"name", "title", "label"})
    if (auto label = text(key)) labels.push_back(*label);
  if (local)
    if (auto name = last_path_component(*local)) labels.push_back(*name);
  if (relative)
    if (auto name = last_path_component(*relative)) labels.push_back(*name);
  if (url)
    if (auto segment = url_last_segment(*url)) labels.push_back(*segment);
  bool matches = std::any_of(labels.begin(), labels.end(),
                             [&](const std::string& l) { return l == request || l == requested_name; });
  if (!matches) return std::nullopt;

  if (local)
    if (auto found = admitted(*local, folders, trust)) return found;
  if (relative) {
    for (const auto& folder : folders.folders)
      if (auto resolved = resolve_under_root(folder, *relative, folders.workspace_root))
        if (auto found = admitted(*resolved, folders, trust)) return found;
  }
  if (url) {
    if (!starts_with(*url, "file://")) return *url;
    std::string file = normalize_file_url(*url);
    if (!file.empty())
      if (auto found = admitted(file, folders, trust)) return found;
  }
  return std::nullopt;
}

}  // namespace

AttachmentSearchFolders attachment_search_folders(AppState& state) {
  AttachmentSearchFolders folders;
  if (auto root = workspace_root(state); root.ok()) {
    folders.workspace_root = *root;
    folders.folders.push_back(*root);
    folders.folders.push_back(*root / ".zarvo" / "chat-attachments");
    folders.folders.push_back(*root / ".zarvo" / "media");
  }
  if (auto data = app_data_dir(state); data.ok()) {
    folders.folders.push_back(*data / "tmp" / "chat-inline-attachments");
    folders.folders.push_back(*data / "media");
  }
  // The registered document folders, by real path: a knowledge tool attaches
  // their media for direct input.
  // Only those the app registered or that lie in the workspace: the
  // registry lies in the workspace, which the agent's commands can write.
  for (fs::path& real : admitted_document_source_folders(state)) folders.folders.push_back(std::move(real));
  folders.registered_files = registered_attachment_paths(state);
  return folders;
}

std::optional<struct stat> local_entry_at(const fs::path& path, const fs::path& workspace_root) {
  if (!path.is_absolute()) return std::nullopt;
  const fs::path normal = path.lexically_normal();
  if (!workspace_root.empty() && path_within_root(normal.string(), workspace_root.string()))
    return entry_at_real_path(normal);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

std::optional<std::string> resolve_under_root(const fs::path& folder, std::string_view reference,
                                              const fs::path& workspace_root) {
  fs::path joined = folder / fs::path(std::string(reference));
  if (path_exists(joined, workspace_root)) return joined.string();
  if (auto name = last_path_component(reference)) {
    fs::path by_name = folder / *name;
    if (path_exists(by_name, workspace_root)) return by_name.string();
  }
  return std::nullopt;
}

std::optional<std::string> find_attachment_in_value(const Json& value, std::string_view request,
                                                    std::string_view requested_name,
                                                    const AttachmentSearchFolders& folders, LocalPathTrust trust,
                                                    int depth) {
  if (depth > kMaxSearchDepth) return std::nullopt;
  if (value.is_array()) {
    for (const auto& element : value)
      if (auto found = find_attachment_in_value(element, request, requested_name, folders, trust, depth + 1))
        return found;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  if (auto found = match_object(value, request, requested_name, folders, trust)) return found;
  for (const auto& member : value)
    if (auto found = find_attachment_in_value(member, request, requested_name, folders, trust, depth + 1)) return found;
  return std::nullopt;
}

SessionAttachmentSources collect_session_attachment_sources(const AppStore& store, const std::string& session_id) {
  SessionAttachmentSources sources;
  auto dialog = sorted_session_dialog_refs(store_list<ChatMessageRecord>(std::as_const(store)), session_id);
  for (auto it = dialog.rbegin(); it != dialog.rend(); ++it)
    if (it->get().attachment) sources.message_attachments.push_back(*it->get().attachment);

  std::vector<const SessionToolResultRecord*> results;
  for (const auto& result : store_list<SessionToolResultRecord>(std::as_const(store)))
    if (result.session_id == session_id) results.push_back(&result);
  std::stable_sort(results.begin(), results.end(),
                   [](const auto* a, const auto* b) { return a->created_at < b->created_at; });
  for (auto it = results.rbegin(); it != results.rend(); ++it)
    if (!(*it)->payload.is_null()) sources.tool_result_payloads.push_back((*it)->payload);
  return sources;
}

std::string find_session_attachment_path(const SessionAttachmentSources& sources, std::string_view request,
                                         const AttachmentSearchFolders& folders) {
  const std::string trimmed = trim_text(request);
  if (trimmed.empty()) return trimmed;
  if (starts_with(trimmed, "http://") || starts_with(trimmed, "https://") || starts_with(trimmed, "data:"))
    return trimmed;
  // Only an absolute request is probed where it stands: a relative one would
  // be looked up in whatever folder the process happens to run in.
  if (is_absolute_reference(trimmed) && path_exists(trimmed, folders.workspace_root)) return trimmed;
  const std::string name = trim_text(last_path_component(trimmed).value_or(trimmed));

  for (const auto& attachment : sources.message_attachments)
    if (auto found = find_attachment_in_value(attachment, trimmed, name, folders, LocalPathTrust::Any, 0))
      return *found;
  for (const auto& payload : sources.tool_result_payloads)
    if (auto found = find_attachment_in_value(payload, trimmed, name, folders, LocalPathTrust::InSearchFolders, 0))
      return *found;
  for (const auto& folder : folders.folders)
    if (auto found = resolve_under_root(folder, trimmed, folders.workspace_root)) return *found;
  return trimmed;
}

std::vector<std::string> chat_attachment_roots(AppState& state, const std::string& session_id,
                                               const std::vector<std::string>& references) {
  if (references.empty()) return references;
  const AttachmentSearchFolders folders = attachment_search_folders(state);
  auto sources =
      with_store(state, [&](const AppStore& store) { return collect_session_attachment_sources(store, session_id); });
  if (!sources.ok()) return references;
  std::vector<std::string> resolved;
  resolved.reserve(references.size());
  for (const auto& reference : references)
    resolved.push_back(find_session_attachment_path(*sources, reference, folders));
  return resolved;
}

}  // namespace zarvo
