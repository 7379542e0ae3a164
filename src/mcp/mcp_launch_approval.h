// The user's approval for a server to connect: the SHA-256 of what would
// run or be reached ({args, bearerTokenEnvVar, command, cwd, env, transport,
// url} as compact sorted JSON), kept per server id in "mcp-approvals.json" of
// the data folder. A changed command, argument, variable, folder or address
// needs a new approval; only the window's own requests give one.
// The approval covers the code too where the agent could change it: the
// files the command and the arguments name inside the folders the model's
// confined shell may write (the workspaces) are kept with their SHA-256
// ({"launch": digest, "code": {path: digest}}), and a changed file is
// refused at the next start until the user approves the server again.
// Beyond the files named, it covers the code the server takes from those
// folders (`helpers/writable_code.h`): the modules beside its script, the
// modules Python imports from its folder or PYTHONPATH ("modules": a digest
// of their digests and versions), so their rewrite asks again too.
// A server that runs confined (`mcp/mcp_server_confinement.h`) has no
// network unless the user's approval says it may use it ("network": true
// beside the digests); a new approval (after a change) grants it only when
// the user says so again. Its network comes with a copy of its code taken
// at the approval ("codeCopy", `mcp/mcp_code_copy.h`), which it runs
// instead of the live folders; where no copy can be taken (past its bound)
// the network is refused, and without its copy it starts with none.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "helpers/writable_code.h"
#include "records/mcp_records.h"

namespace zarvo {

struct AppState;

std::string mcp_launch_digest(const McpServerRecord& record);

// The folders the model's confined shell may write: the workspace base the
// settings name (every space's workspace lies in it) and the command
// environments.
std::vector<std::filesystem::path> mcp_program_write_roots(const AppState& state);
// The files the command and the arguments (or an argument's "=value") name
// that lie in one of `write_roots`, with the SHA-256 of each ("missing" for
// one that is gone); relative names are taken from the server's folder.
std::map<std::string, std::string> mcp_program_file_digests(const McpServerRecord& record,
                                                            const std::vector<std::filesystem::path>& write_roots);

// The code a stdio server runs from `write_roots` beyond the files its record
// names, with the approval's lines that say what it is (none for an address).
WritableCode mcp_server_writable_code(const McpServerRecord& record,
                                      const std::vector<std::filesystem::path>& write_roots);

enum class McpLaunchApproval { Approved, NotApproved, ProgramChanged };

// What an approval lets the server do beyond starting.
struct McpLaunchGrant {
  bool network = false;  // a confined server may use the network
  // The copy of its code such a server runs, {copy, place} for each folder
  // (`mcp/mcp_code_copy.h`).
  std::vector<std::pair<std::string, std::string>> code_copy;
};

// Approves the server as it stands. `network` says whether it may use the
// network when confined; none keeps what the standing approval of this very
// launch granted (none granted when there is none, or it no longer stands,
// or its code can no longer be copied). Asked for a server whose code cannot
// be copied, it fails with the reason and approves nothing.
Status approve_mcp_server_launch(const McpServerRecord& record,
                                 const std::vector<std::filesystem::path>& write_roots = {},
                                 std::optional<bool> network = std::nullopt);
McpLaunchApproval mcp_server_launch_approval(const McpServerRecord& record,
                                             const std::vector<std::filesystem::path>& write_roots = {});
bool is_mcp_server_launch_approved(const McpServerRecord& record,
                                   const std::vector<std::filesystem::path>& write_roots = {});
// Drops the server's approval (the server was removed).
Status forget_mcp_server_launch(const std::string& server_id);
// Drops the approvals of every server not in the list (the list was replaced).
Status retain_mcp_server_launches(const std::vector<McpServerRecord>& servers);
// At a start: the copies of servers' code no kept approval names (one a kill
// cut off while it was taken) are removed; the number removed.
size_t remove_stale_mcp_code_copies_at_start();

// "MCP server `<name>` has not been approved to connect; approve it in the MCP view".
std::string mcp_launch_not_approved_text(const McpServerRecord& record);
// "MCP 服务器的程序已改变，需要重新批准" with the server's name.
std::string mcp_program_changed_text(const McpServerRecord& record);
// The kept approval judged against the server as it stands and, where it
// stands, what it grants.
struct McpLaunchJudgement {
  McpLaunchApproval approval = McpLaunchApproval::NotApproved;
  McpLaunchGrant grant;
};
McpLaunchJudgement judge_mcp_server_launch(const McpServerRecord& record,
                                           const std::vector<std::filesystem::path>& write_roots);

// The refusal for a launch that is not approved as it stands, else what
// its approval grants.
Result<McpLaunchGrant> check_mcp_server_launch(const McpServerRecord& record,
                                               const std::vector<std::filesystem::path>& write_roots);

}  // namespace zarvo
