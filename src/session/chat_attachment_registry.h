// The workspace's chat attachment registry, ".zarvo/chat-attachments/
// registry.json": one entry per attachment a person prepared for a message,
// followed from "pending" to "committed" (sent), "deleted" (removed before
// sending) or "orphaned" (still pending after 72 hours). Every change is one
// read-change-write under the registry's lock, written through a temporary
// file; a registry that cannot be read is moved aside, never overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

inline constexpr int64_t kAttachmentOrphanAgeMs = 259'200'000;

// root / ".zarvo" / "chat-attachments".
std::filesystem::path chat_attachment_staging_dir(const std::filesystem::path& workspace_root);
Result<std::filesystem::path> chat_attachment_registry_path(AppState& state);

// The entries (an empty list for a missing file; an unreadable one is moved
// aside as "registry.json.corrupt-<ms>" and counts as empty).
std::vector<Json> read_chat_attachment_registry(AppState& state);

// One read-change-write under the lock; `change` answers whether it changed
// anything (nothing is written otherwise).
Status change_chat_attachment_registry(AppState& state, const std::function<bool(std::vector<Json>&)>& change);
Status change_chat_attachment_registry(const std::filesystem::path& registry,
                                       const std::function<bool(std::vector<Json>&)>& change);

// The trimmed, non-blank "attachmentId" of each record (an array of records
// or one record).
std::set<std::string> collect_attachment_ids(const Json& attachments);

// Enters the record as "pending" (replacing an entry of the same id in its
// place); failures are ignored.
void register_chat_attachment(AppState& state, const Json& record);
// After a send: the named entries become "committed" (with the session), in
// the registry at `registry`: the one of the space the message was sent in,
// found when the send began, since the active space may change during a turn.
Status commit_chat_attachments(const std::filesystem::path& registry, const std::optional<Json>& attachments,
                               const std::string& session_id);
// Removed before sending: pending entries become "deleted", staged copies go.
Status discard_chat_attachments(AppState& state, const std::optional<Json>& attachments);
// Pending entries at least 72 hours old become "orphaned", staged copies go.
void sweep_chat_attachments(AppState& state, int64_t now_ms);

// Removes a staged copy named by a workspace-relative path: only a regular
// file directly in the staging folder, never the registry itself.
void remove_staged_attachment(const std::filesystem::path& workspace_root, const Json& relative_path);

// The absolute paths of the pending and committed entries, by attachment id:
// files the person chose, which a direct-input attachment may read.
std::map<std::string, std::string> registered_attachment_paths(AppState& state);

}  // namespace zarvo
