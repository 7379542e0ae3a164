// Where the agent's workspace tools may read and write: a tool's path text
// becomes one local path inside exactly one root (the session's package
// folder, a built-in skills folder, or the current space's workspace root),
// plus the bounded count argument, folder listings and the answer given when
// Read is pointed at a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The local path a tool may touch for `path_text`, or the refusal's text.
Result<std::filesystem::path> resolve_workspace_tool_path(AppState& state, const std::optional<std::string>& session_id,
                                                          const std::string& path_text);
// The same with the built-in skills folders given (in their search order).
Result<std::filesystem::path> resolve_workspace_tool_path_among(
    AppState& state, const std::optional<std::string>& session_id, const std::string& path_text,
    const std::vector<std::filesystem::path>& builtin_candidates);

// The package root of a session: its trimmed `workingDirectory` when that
// exists and its real path lies inside the current workspace root. Fails
// only on a broken store lock.
Result<std::optional<std::filesystem::path>> session_working_directory(AppState& state, const std::string& session_id);

// A count argument: a non-negative JSON integer (no fraction or exponent),
// else `fallback`; clamped into 1..max_value.
uint64_t tool_arg_limit(const Json& args, const std::string& key, uint64_t fallback, uint64_t max_value);

// The entries ({"kind","name","path"}) of the folder held, listed through its
// descriptor, sorted by name bytes, the first `limit` of them; an entry that
// is a link is of kind "link", never followed to say what it leads to.
Result<std::vector<Json>> list_directory_entries(const HeldFolder& dir, size_t limit);

// Refuses a ".." component ("parent directory traversal is not allowed").
Status reject_parent_traversal(const std::string& path_text);

// What Read answers for a folder held: its entries and how to go on.
Result<Json> read_directory_answer(const HeldFolder& dir, size_t limit);

}  // namespace zarvo
