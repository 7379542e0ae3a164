// Where a stdio server's code may have been written by the model, the
// server runs confined as the agent's own commands do: a server whose
// command, arguments (or a path written inside one: "-c" code, a shell
// line, "--flag=<path>"), folder, variables or found program name a place
// the model's confined shell may write could be running code the model
// wrote, whatever the user approved. Such a server starts under bubblewrap:
// the system folders and its program's folders read-only, the places the
// model may write (the workspaces, the command environments) writable but
// the app's own data there (each space's ".zarvo") read-only, its
// own folder readable, the data folder (store, keys, sign-in) hidden, the
// rest of the home out of sight, and a network of its own with nothing in
// it (its loopback is not this machine's: it reaches no service here, and
// no port it listens on is one this machine's programs connect to) unless
// the user's approval of the server lets it use the network; with the
// network it sees none of the places the model may write, only the copy of
// its own code taken when the user approved it. A path the
// record names through a link into such a place is a link in the view too,
// so the server finds its files by the names it was given.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/sandboxed_child.h"
#include "records/mcp_records.h"

namespace zarvo {

// Whether the record, started as `program` (the resolved command), names a
// place inside one of `write_roots`.
bool mcp_server_names_write_root(const McpServerRecord& record, const std::string& program,
                                 const std::map<std::string, std::string>& env,
                                 const std::vector<std::filesystem::path>& write_roots);

// The folders, by their real paths, that hold what such a server may load
// from `write_roots`: its own folder, the folders of the files and the
// folders its command, arguments and variables name there (a PYTHONPATH
// entry among them) with the node_modules above such a file, its
// program's; none inside another.
std::vector<std::string> mcp_server_code_folders(const McpServerRecord& record, const std::string& program,
                                                 const std::map<std::string, std::string>& env,
                                                 const std::vector<std::filesystem::path>& write_roots);

// The view such a server runs in; none when it names no such place. With
// the network (`allow_network`) it shows none of `write_roots` live: the
// folders of `code_copy` ({copy, place}, `mcp/mcp_code_copy.h`) stand
// read-only where they were taken, and nothing else of those places is
// there.
std::optional<SandboxView> mcp_server_sandbox_view(
    const McpServerRecord& record, const std::string& program, const std::map<std::string, std::string>& env,
    const std::vector<std::filesystem::path>& write_roots, bool allow_network = false,
    const std::vector<std::pair<std::string, std::string>>& code_copy = {});

// Whether the stdio server would start confined now (its program found as
// its start finds it); false for an address.
bool mcp_server_runs_confined(const McpServerRecord& record, const std::vector<std::filesystem::path>& write_roots);

// "MCP 服务器 `<name>` 需要在沙箱中运行，但沙箱不可用：<reason>".
std::string mcp_sandbox_unavailable_text(const McpServerRecord& record, const std::string& reason);
// A confined server that ended before it answered: "MCP 服务器 `<name>` 在沙箱中
// 未能启动…" with what it said.
// `networked`: it ran from the copy of its folder taken at its approval,
// with the network and no workspace.
std::string mcp_confined_start_failed_text(const std::string& name, const std::string& detail, bool networked);

}  // namespace zarvo
