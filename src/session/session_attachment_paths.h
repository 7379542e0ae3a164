// Turns the file references that tools and media jobs receive (bare names,
// half-remembered paths, attachment names) into the session's local files:
// its messages' attachments, its tool results' payloads and the attachment
// folders of the workspace and the data folder.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct AppState;
struct AppStore;

// The folders a relative reference is looked up in, in order; and the files
// the person chose as attachments (registry entries pending or committed),
// by attachment id, which a direct-input attachment naming the same id and
// path may read wherever they lie.
struct AttachmentSearchFolders {
  std::vector<std::filesystem::path> folders;
  // The workspace root by its real path (empty when unknown): what lies
  // below it is looked at with no link followed.
  std::filesystem::path workspace_root;
  std::map<std::string, std::string> registered_files;
};

// The workspace root, its ".zarvo/chat-attachments" and ".zarvo/media", the
// data folder's "tmp/chat-inline-attachments" and "media" (each only when its
// base is known), then the registered document folders by real path.
AttachmentSearchFolders attachment_search_folders(AppState& state);

// Resolves each reference of one session, in order; never fails. The store
// lock is held only to gather the session's candidates, never over a probe of
// the file system.
std::vector<std::string> chat_attachment_roots(AppState& state, const std::string& session_id,
                                               const std::vector<std::string>& references);

// What the session holds for the lookup, newest first: the attachments of its
// dialog messages and the payloads of its tool results.
struct SessionAttachmentSources {
  std::vector<Json> message_attachments;
  std::vector<Json> tool_result_payloads;
};
// Gathered while the caller holds the store.
SessionAttachmentSources collect_session_attachment_sources(const AppStore& store, const std::string& session_id);

// Resolves one reference against the session's sources and the folders.
// Nothing is probed relative to the current folder; a local path taken from a
// tool result counts only when its real path lies in a search folder.
std::string find_session_attachment_path(const SessionAttachmentSources& sources, std::string_view request,
                                         const AttachmentSearchFolders& folders);

// Where a found local path may lie: anywhere (the session's own messages) or
// only inside a search folder (payloads written by tools).
enum class LocalPathTrust { Any, InSearchFolders };

// The path, relative path or URL of the first attachment object in `value`
// whose label equals the request or its name.
std::optional<std::string> find_attachment_in_value(const Json& value, std::string_view request,
                                                    std::string_view requested_name,
                                                    const AttachmentSearchFolders& folders, LocalPathTrust trust,
                                                    int depth);

// What stands at the absolute path `path`. At or below `workspace_root` (a
// real path) every part is opened with no link followed and a link there is
// the link itself: the agent's commands may have left it, and it must not
// tell whether a file of the person's is there. Elsewhere (the data folder, a
// folder the person registered) the name is looked at with links followed.
// None when nothing is there.
std::optional<struct stat> local_entry_at(const std::filesystem::path& path,
                                          const std::filesystem::path& workspace_root);

// `folder`/`reference`, else `folder`/its last component, when it exists.
std::optional<std::string> resolve_under_root(const std::filesystem::path& folder, std::string_view reference,
                                              const std::filesystem::path& workspace_root = {});

}  // namespace zarvo
