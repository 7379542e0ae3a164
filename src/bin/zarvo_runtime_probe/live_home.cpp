// The window's records of an MCP server, a writing-style skill and a brand
// space, written where the app reads them.
#include "bin/zarvo_runtime_probe/live_home.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "bin/zarvo_runtime_probe/probe_sha256.h"

namespace probe {

namespace {

// The app's data folder and the default space's workspace (the workspace
// folder a fresh home starts with), under the home.
const fs::path kDataFolder = fs::path(".config") / "Zarvo";
const fs::path kDefaultWorkspace = fs::path(".zarvo") / "spaces";
const fs::path kSkillFile = fs::path("skills") / "writing-style" / "SKILL.md";

bool node_on_path() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    if (::access((fs::path(dir) / "node").c_str(), X_OK) == 0) return true;
  }
  return false;
}

const Json& member_or_null(const Json& object, const char* key) {
  static const Json kNull;
  return object.is_object() && object.contains(key) ? object.at(key) : kNull;
}

constexpr const char* kWritingStyleSkill =
    "---\n"
    "name: writing-style\n"
    "description: 当前品牌空间的品牌表达规则：写作、改写和平台内容生成前先读它。\n"
    "allowedRuntimeModes: [wander, torvane, team]\n"
    "hookMode: inline\n"
    "autoActivate: true\n"
    "activationScope: turn\n"
    "---\n"
    "# Brand Voice\n"
    "\n"
    "- 标题控制在 20 个汉字以内，先说清楚读者能得到什么。\n"
    "- 语气亲切、具体，不用模板化的 AI 文案，不编造经历。\n";

}  // namespace

std::string mcp_launch_digest_of(const Json& server) {
  const Json& oauth = member_or_null(server, "oauth");
  const Json& settings = member_or_null(oauth, "zarvo");
  Json bearer = settings.is_object() && settings.contains("bearerTokenEnvVar")
                    ? settings.at("bearerTokenEnvVar")
                    : member_or_null(oauth, "bearerTokenEnvVar");
  Json what = {{"args", member_or_null(server, "args")},       {"bearerTokenEnvVar", bearer},
               {"command", member_or_null(server, "command")}, {"cwd", member_or_null(server, "cwd")},
               {"env", member_or_null(server, "env")},         {"transport", member_or_null(server, "transport")},
               {"url", member_or_null(server, "url")}};
  return sha256_hex(what.dump());
}

Result<HomeSetup> mcp_server_home(const ProbeRoots& roots) {
  fs::path server = roots.desktop_root / "tests" / "mcp" / "fixtures" / "node_modules" / "@modelcontextprotocol" /
                    "server-everything" / "dist" / "index.js";
  if (!node_on_path()) return fail("node is not on PATH, so no stdio MCP server can run on this machine");
  std::error_code ec;
  if (!fs::is_regular_file(server, ec))
    return fail("the MCP test servers are not installed (" + server.string() +
                " is missing; scripts/install-deps.sh installs them)");
  // As the MCP view saves a command server: an empty environment, the
  // confirmation choice "从不确认", then switched on (which approves it).
  Json record = {{"id", kProbeMcpServerId}, {"name", "everything"},
                 {"enabled", true},         {"transport", "stdio"},
                 {"command", "node"},       {"args", Json::array({server.string(), "stdio"})},
                 {"env", Json::object()},   {"cwd", nullptr},
                 {"url", nullptr},          {"oauth", {{"zarvo", {{"approvalMode", "never"}}}}}};
  HomeSetup out;
  out.store_members["mcpServers"] = Json::array({record});
  out.home_files.emplace_back(kDataFolder / "mcp-approvals.json",
                              Json{{kProbeMcpServerId, mcp_launch_digest_of(record)}}.dump());
  return out;
}

// The store's record of a space's writing-style skill, switched on; the
// document itself lies in the space's folder.
Json writing_style_record() {
  return {{"name", "writing-style"},    {"description", ""},  {"location", ""},   {"body", ""},
          {"sourceScope", "workspace"}, {"isBuiltin", false}, {"disabled", false}};
}

Result<HomeSetup> writing_style_home(const ProbeRoots&) {
  HomeSetup out;
  out.store_members["skills"] = Json::array({writing_style_record()});
  out.home_files.emplace_back(kDefaultWorkspace / kSkillFile, kWritingStyleSkill);
  return out;
}

Result<HomeSetup> brand_space_home(const ProbeRoots&) {
  // As the window's onboarding leaves a new space: its record, made active,
  // and its own writing-style skill in its folder beside the default one's.
  // The app names a space by the millisecond it made it.
  const std::string created = std::string(kProbeBrandSpaceId).substr(std::string_view("space-").size());
  HomeSetup out;
  out.store_members["spaces"] = Json::array(
      {{{"id", kProbeBrandSpaceId}, {"name", kProbeBrandSpaceName}, {"createdAt", created}, {"updatedAt", created}}});
  out.store_members["activeSpaceId"] = kProbeBrandSpaceId;
  out.store_members["skills"] = Json::array({writing_style_record()});
  out.home_files.emplace_back(kDefaultWorkspace / kProbeBrandSpaceId / kSkillFile, kWritingStyleSkill);
  return out;
}

}  // namespace probe
