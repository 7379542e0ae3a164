// What a person sets up in the window before the live scenarios that need
// it, written into the throwaway home as the app itself records it: the
// pinned everything MCP server of the MCP tests, enabled, approved and with
// its tools run without asking; and a space's writing-style skill.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/probe_roots.h"

namespace probe {

struct HomeSetup {
  // Members of the throwaway store, and files relative to the home.
  Json store_members = Json::object();
  std::vector<std::pair<fs::path, std::string>> home_files;
};

// The id of the MCP server `mcp_server_home` sets up.
inline constexpr const char* kProbeMcpServerId = "mcp-everything";

// The server over stdio through `node`; an error names what this machine
// lacks for it (no node on PATH, the MCP test servers not installed).
Result<HomeSetup> mcp_server_home(const ProbeRoots& roots);
// The default space's writing-style skill, switched on.
Result<HomeSetup> writing_style_home(const ProbeRoots& roots);

// The digest the app keeps for an approved server launch: SHA-256 of
// {args, bearerTokenEnvVar, command, cwd, env, transport, url} as compact
// JSON with sorted keys.
std::string mcp_launch_digest_of(const Json& server);

}  // namespace probe
