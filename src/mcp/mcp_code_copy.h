// The copy of its code a confined server allowed the network runs. Where
// the model's shell may write, the files a server loads could change after
// the user judged them (a module it imports only at a call, a sibling folder
// it requires, a file it reads and runs), so a server with the network never
// reads code from there: its folders in those places are copied into the
// data folder when its approval is given, and its view shows that copy,
// read-only, where the folders were, and none of the live places. The copy
// is bounded; a server whose folders pass the bound is not given the
// network, and is told how large they are. Links in the copy stay links (they lead only to what the view
// shows); the app's own data of a space (".zarvo") and Python's caches are
// left out, and the walk follows no link: each folder is opened beneath the
// one it was listed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zarvo {

// A server with its packages holds tens of thousands of files: copying
// 30,000 files (190 MB) takes about a second at the approval, 100,000 about
// three, once.
inline constexpr size_t kMcpCodeCopyEntryLimit = 100000;
inline constexpr uint64_t kMcpCodeCopyByteLimit = 1024ull * 1024 * 1024;

struct McpCodeCopy {
  // The copy's own name among the server's copies.
  std::string name;
  // Each folder copied, {copy, place}: where the copy lies, and the real
  // path of the folder it was taken from.
  std::vector<std::pair<std::string, std::string>> folders;
};

// Copies the folders `places` (real paths) of the server; an error (in the
// window's words) past the bound or where a folder cannot be read.
Result<McpCodeCopy> take_mcp_code_copy(const std::string& server_id, const std::string& server_name,
                                       const std::vector<std::string>& places);

// The copy `name` of the server, taken of `places`; none when it is gone.
std::optional<McpCodeCopy> find_mcp_code_copy(const std::string& server_id, const std::string& name,
                                              const std::vector<std::string>& places);

// Removes the server's copies except those named in `keep`.
void drop_mcp_code_copies(const std::string& server_id, const std::vector<std::string>& keep = {});

// Removes the copies of every server not in `server_ids`.
void retain_mcp_code_copies(const std::vector<std::string>& server_ids);

// At a start: removes every copy that none of `named` ({server id, copy
// name}, the copies the kept approvals run) names, such as one a kill cut
// off halfway, unless this process began it since it started or the process
// that began it lives. The number removed.
size_t remove_stale_mcp_code_copies(const std::vector<std::pair<std::string, std::string>>& named);

}  // namespace zarvo
