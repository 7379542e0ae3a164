// The session tool policy over the real action catalog: which tools and
// actions a session sees for its mode and metadata, read through a real store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/families/direct_action_lists.h"
#include "tools/families/mcp_tool_selection.h"
#include "tools/families/session_tool_policy.h"

namespace zarvo {
namespace {

using Names = std::vector<std::string>;

const Names kChatDirectActions = {
    // the 32 core actions
    "web.fetch", "session.resources.list", "session.resources.get", "memory.list", "memory.search", "memory.recall",
    "memory.diagnostics", "torvane.profile.bundle", "torvane.profile.read", "torvane.task.preview", "torvane.task.list",
    "torvane.task.stats", "manuscripts.list", "assets.search", "assets.get", "assets.categories.list",
    "generation.job.list", "generation.job.get", "assets.categories.create", "assets.create", "assets.update",
    "voice.speech", "voice.list", "voice.get", "approval.request", "skills.list", "skills.invoke", "image.generate",
    "video.generate", "video.analyze", "media.edit", "media.transcribe",
    // the priority actions not yet present
    "skills.installFromRepo", "skills.uninstall", "cli_runtime.execution.get", "mcp.list", "mcp.discoverLocal",
    "mcp.add", "mcp.get", "mcp.remove", "mcp.listTools",
    // then the mode's families until the cap of 48
    "assets.delete", "memory.add", "memory.update", "memory.archive", "memory.rebuildIndex",
    "manuscripts.createProject", "manuscripts.writeCurrent"};

Names visible_names(const SessionToolPolicy& policy) {
  Names names;
  for (const ToolSpec& spec : policy.visible_tools) names.emplace_back(spec.name);
  return names;
}

Names direct_names(const SessionToolPolicy& policy) {
  Names names;
  for (const ActionDescriptor& action : policy.direct_actions) names.emplace_back(action.name);
  return names;
}

Names deferred_names(const SessionToolPolicy& policy) {
  Names names;
  for (const DeferredAction& action : policy.deferred_actions) names.push_back(action.name);
  return names;
}

bool has(const Names& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

SessionToolPolicy policy_for(const std::string& mode, std::optional<Json> metadata,
                             std::optional<McpToolListing> listing = std::nullopt) {
  SessionToolPolicyRequest request;
  request.runtime_mode = mode;
  if (metadata && metadata->contains("taskIntent") && (*metadata)["taskIntent"].is_string())
    request.task_intent = (*metadata)["taskIntent"].get<std::string>();
  request.session_metadata = std::move(metadata);
  request.mcp_listing = std::move(listing);
  return build_session_tool_policy(request);
}

McpToolListing listing_of(const std::vector<std::pair<std::string, int>>& servers) {
  McpToolListing listing;
  listing.fingerprint = "listing-1";
  for (const auto& [server, count] : servers)
    for (int i = 0; i < count; ++i) {
      McpToolDescriptor tool;
      tool.server_id = server;
      tool.server_name = server + " server";
      tool.raw_tool_name = "tool" + std::to_string(i);
      tool.callable_name = "mcp__" + server + "__tool" + std::to_string(i);
      listing.tools.push_back(std::move(tool));
    }
  return listing;
}

TEST(SessionToolPolicy, ChatSessionWithoutMetadataThroughTheStore) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", std::nullopt));
  auto policy = resolve_tool_policy_locked(*state, "chat", std::string("s1"), std::nullopt);
  ASSERT_TRUE(policy.ok());
  const SessionToolPolicy& p = policy.value();
  EXPECT_EQ(p.runtime_mode, "team");
  EXPECT_EQ(p.internal_tools, (Names{"shell", "resource", "workflow"}));
  EXPECT_EQ(visible_names(p), (Names{"Read", "List", "Search", "Write", "Operate", "shell", "tool_search"}));
  EXPECT_EQ(direct_names(p), kChatDirectActions);
  EXPECT_EQ(p.deferred_actions.size(), 21u);
  for (const std::string& name : deferred_names(p)) EXPECT_FALSE(has(kChatDirectActions, name)) << name;
  EXPECT_TRUE(std::is_sorted(p.deferred_namespaces.begin(), p.deferred_namespaces.end()));
  EXPECT_TRUE(std::adjacent_find(p.deferred_namespaces.begin(), p.deferred_namespaces.end()) ==
              p.deferred_namespaces.end());
  EXPECT_EQ(p.mcp_exposure_mode, "");
  EXPECT_FALSE(p.mcp_inventory_fingerprint.has_value());
  EXPECT_EQ(p.fingerprint.size(), 16u);
}

TEST(SessionToolPolicy, ChatAliasesAndNoSessionGiveTheSamePlan) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto team = resolve_tool_policy_locked(*state, "team", std::nullopt, std::nullopt);
  ASSERT_TRUE(team.ok());
  for (const char* mode : {"", "chat", " default ", "chatroom"}) {
    auto policy = resolve_tool_policy_locked(*state, mode, std::nullopt, std::nullopt);
    ASSERT_TRUE(policy.ok());
    EXPECT_EQ(policy.value().runtime_mode, "team") << mode;
    EXPECT_EQ(policy.value().fingerprint, team.value().fingerprint) << mode;
  }
  EXPECT_EQ(normalize_policy_runtime_mode(" image_generation "), "image-generation");
  EXPECT_EQ(normalize_policy_runtime_mode("Team"), "Team");
}

TEST(SessionToolPolicy, MetadataNarrowsToolsAndActions) {
  struct Case {
    const char* label;
    const char* mode;
    Json metadata;
    Names families;
    Names visible;
    size_t direct;    // count of direct actions
    size_t deferred;  // count of deferred actions
  };
  const Case cases[] = {
      {"Read only", "chat", {{"allowedTools", {"Read"}}}, {"resource"}, {"Read", "List", "Search"}, 0, 0},
      {"legacy app query",
       "chat",
       {{"allowedTools", {"zarvo_app_query"}}},
       {"workflow"},
       {"Write", "Operate", "tool_search"},
       48,
       21},
      {"wander ignores widening",
       "wander",
       {{"allowedTools", {"shell"}}},
       {"resource"},
       {"Read", "List", "Search"},
       0,
       0},
      {"wander", "wander", Json::object(), {"resource"}, {"Read", "List", "Search"}, 0, 0},
      {"manuscript authoring",
       "chat",
       {{"executionProfile", " artifact-authoring "}, {"artifactType", "manuscript"}},
       {"shell", "resource", "workflow"},
       {"Read", "List", "Write", "Operate", "tool_search"},
       48,
       21},
      {"profile in other case",
       "chat",
       {{"executionProfile", "Artifact-Authoring"}, {"artifactType", "manuscript"}},
       {"shell", "resource", "workflow"},
       {"Read", "List", "Search", "Write", "Operate", "shell", "tool_search"},
       48,
       21},
      {"discovery off",
       "chat",
       {{"deferredDiscovery", false}},
       {"shell", "resource", "workflow"},
       {"Read", "List", "Search", "Write", "Operate", "shell"},
       48,
       21},
      {"discovery as text",
       "chat",
       {{"deferredDiscovery", "false"}},
       {"shell", "resource", "workflow"},
       {"Read", "List", "Search", "Write", "Operate", "shell", "tool_search"},
       48,
       21},
  };
  for (const Case& c : cases) {
    const SessionToolPolicy policy = policy_for(c.mode, c.metadata);
    EXPECT_EQ(policy.internal_tools, c.families) << c.label;
    EXPECT_EQ(visible_names(policy), c.visible) << c.label;
    EXPECT_EQ(policy.direct_actions.size(), c.direct) << c.label;
    EXPECT_EQ(policy.deferred_actions.size(), c.deferred) << c.label;
  }
}

TEST(SessionToolPolicy, AllowedToolsNarrowTheModesFamilies) {
  struct Case {
    const char* mode;
    Json allowed;
    Names families;
  };
  const Case cases[] = {
      {"chat", {"bash", "Read", "List"}, {"shell", "resource"}},
      {"chat", {" Operate ", "shell"}, {"workflow", "shell"}},
      {"chat", Json::array(), {"shell", "resource", "workflow"}},
      {"chat", {"", 3}, {"shell", "resource", "workflow"}},
      {"chat", "Read", {"shell", "resource", "workflow"}},
      {"chat", {"unknown"}, {"shell", "resource", "workflow"}},
      {"torvane", {"shell", "Read"}, {"resource"}},
      {"background-maintenance", {"Read"}, {"shell", "workflow"}},
      {"manuscript-editor", {"Write"}, {"workflow"}},
  };
  for (const Case& c : cases) {
    const Json metadata = {{"allowedTools", c.allowed}};
    EXPECT_EQ(allowed_tools_for_mode(c.mode, &metadata), c.families) << c.mode << " " << c.allowed;
  }
  EXPECT_EQ(allowed_tools_for_mode("wander", nullptr), (Names{"resource"}));
}

TEST(SessionToolPolicy, DirectActionCap) {
  // With the mode's own families the cap is raised to 47 (the priority list
  // plus the core actions), and those families hold 50 of the 69 chat
  // actions; other families keep the metadata's cap.
  struct Case {
    Json max;
    size_t default_families;
    size_t voice_family;
  };
  const Case cases[] = {
      {0, 47, 1}, {1000, 50, 64}, {-5, 48, 48}, {"10", 48, 48}, {2.0, 48, 48}, {49, 49, 49},
  };
  for (const Case& c : cases) {
    const SessionToolPolicy own = policy_for("chat", Json{{"maxDirectActions", c.max}});
    EXPECT_EQ(own.direct_actions.size(), c.default_families) << c.max;
    const SessionToolPolicy voice =
        policy_for("chat", Json{{"maxDirectActions", c.max}, {"directActionFamilies", {"voice"}}});
    EXPECT_LE(voice.direct_actions.size(), c.voice_family) << c.max;
    EXPECT_EQ(own.direct_actions.size() + own.deferred_actions.size(), 69u) << c.max;
  }
}

TEST(SessionToolPolicy, ActionFamiliesOfTheMetadataSkipTheCoreActions) {
  const SessionToolPolicy policy = policy_for("chat", Json{{"directActionFamilies", {"voice"}}});
  const Names direct = direct_names(policy);
  ASSERT_FALSE(direct.empty());
  // The priority list comes first, then the voice actions; no core action
  // that only the mode default would bring.
  EXPECT_EQ(direct.front(), "web.fetch");
  EXPECT_FALSE(has(direct, "memory.list"));
  EXPECT_FALSE(has(direct, "session.resources.list"));
  EXPECT_TRUE(has(direct, "voice.speech"));
  const auto first_voice =
      std::find_if(direct.begin(), direct.end(), [](const std::string& n) { return n.rfind("voice.", 0) == 0; });
  EXPECT_EQ(first_voice - direct.begin(), 15);
}

TEST(SessionToolPolicy, ExplicitOperateActions) {
  const SessionToolPolicy policy =
      policy_for("chat", Json{{"allowedOperateActions", {" memory.add ", "no.such.action"}}});
  EXPECT_EQ(direct_names(policy), (Names{"memory.add"}));
  EXPECT_TRUE(policy.deferred_actions.empty());
  EXPECT_TRUE(policy.deferred_namespaces.empty());
  EXPECT_FALSE(has(visible_names(policy), "tool_search"));
  // With deferred MCP tools, tool search is offered all the same.
  const SessionToolPolicy with_mcp =
      policy_for("chat", Json{{"allowedOperateActions", {"memory.add"}}}, listing_of({{"big", 13}}));
  EXPECT_EQ(visible_names(with_mcp).back(), "tool_search");
}

TEST(SessionToolPolicy, TeamEscalationDisabledOnlyWhenWrittenSo) {
  auto torvane_tasks = [](const SessionToolPolicy& policy) {
    size_t count = 0;
    for (const std::string& name : direct_names(policy)) count += name.rfind("torvane.task.", 0) == 0;
    for (const std::string& name : deferred_names(policy)) count += name.rfind("torvane.task.", 0) == 0;
    return count;
  };
  EXPECT_GT(torvane_tasks(policy_for("chat", Json{{"teamEscalation", "Disabled"}})), 0u);
  EXPECT_GT(torvane_tasks(policy_for("chat", Json::object())), 0u);
  EXPECT_EQ(torvane_tasks(policy_for("chat", Json{{"teamEscalation", " disabled"}})), 0u);
}

TEST(SessionToolPolicy, TaskIntentPicksItsActionAndFamily) {
  const SessionToolPolicy image = policy_for("chat", Json{{"taskIntent", "Image"}});
  const Names direct = direct_names(image);
  ASSERT_FALSE(direct.empty());
  EXPECT_EQ(direct.front(), "image.generate");
  // "Image" is not "image" before folding, so the priority list stays.
  EXPECT_TRUE(has(direct, "mcp.listTools"));
  const SessionToolPolicy lower = policy_for("chat", Json{{"taskIntent", "image"}});
  EXPECT_FALSE(has(direct_names(lower), "mcp.listTools"));

  EXPECT_EQ(action_families_for_mode("team", std::string(" TTS ")).front(), "voice");
  EXPECT_EQ(action_families_for_mode("knowledge", std::string("video")),
            (Names{"video", "assets", "memory", "skills"}));
  EXPECT_EQ(action_families_for_mode("knowledge", std::string("unknown")), (Names{"assets", "memory", "skills"}));
  EXPECT_EQ(action_families_for_mode(" diagnostics ", std::nullopt).front(), "runtime");
}

TEST(SessionToolPolicy, VideoDirectorAndAssetReferencesOfferTheirActions) {
  const Json metadata = {{"directActionFamilies", {"voice"}},
                         {"maxDirectActions", 3},
                         {"activeSkills", {" Video-Director "}}};
  EXPECT_EQ(direct_names(policy_for("chat", metadata)), (Names{"assets.get", "assets.search", "voice.speech"}));
  const Json state = {{"directActionFamilies", {"voice"}},
                      {"maxDirectActions", 2},
                      {"sessionSkillState", {{"active", {{{"skillName", "video-director "}}}}}}};
  EXPECT_EQ(direct_names(policy_for("chat", state)), (Names{"assets.get", "assets.search"}));

  struct Case {
    Json refs;
    bool offered;
  };
  const Case cases[] = {
      {Json::array({{{"assetId", "a1"}}}), true},
      {Json::array({{{"id", "a1"}}}), true},
      {Json::array({{{"assetId", " "}, {"id", "a1"}}}), false},
      {Json::array({{{"assetId", 5}, {"id", "a1"}}}), false},
      {Json::array({{{"id", ""}}, {{"assetId", "x"}}}), true},
      {Json::object(), false},
  };
  for (const Case& c : cases) {
    // The priority list of a team mode fills 15 first; with a cap of 17 the
    // asset lookups come next when a reference names an asset.
    const Json metadata = {{"directActionFamilies", {"settings"}},
                           {"maxDirectActions", 17},
                           {"explicitAssetRefs", c.refs}};
    const Names direct = direct_names(policy_for("chat", metadata));
    EXPECT_EQ(has(direct, "assets.get"), c.offered) << c.refs;
  }
}

TEST(SessionToolPolicy, McpToolsDirectWhileFew) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, int>> servers;
    Json metadata;
    size_t direct;
    size_t deferred;
    const char* mode;
  };
  const Case cases[] = {
      {"30 from one server", {{"a", 30}}, Json::object(), 0, 30, "deferred"},
      {"30 with two requested", {{"a", 30}}, {{"directMcpTools", {"mcp__a__tool1", "a:tool2"}}}, 2, 28, "deferred"},
      {"requested by raw name", {{"a", 13}}, {{"directMcpTools", {"tool0"}}}, 1, 12, "deferred"},
      {"10 and 3", {{"a", 10}, {"b", 3}}, Json::object(), 13, 0, "direct"},
      {"13 from one server", {{"a", 13}}, Json::object(), 0, 13, "deferred"},
      {"cap of 2",
       {{"a", 3}},
       {{"maxDirectMcpTools", 2}, {"directMcpTools", {"tool0", "tool1", "tool2"}}},
       2,
       1,
       "deferred"},
      {"cap 0 reads 1", {{"a", 2}}, {{"maxDirectMcpTools", 0}, {"directMcpTools", {"tool0", "tool1"}}}, 1, 1, "deferred"},
      {"only enabled servers", {{"a", 13}, {"b", 2}}, {{"enabledMcpServers", {"b"}}}, 2, 0, "direct"},
      {"no enabled server listed", {{"a", 2}}, {{"enabledMcpServers", {"z"}}}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const McpToolSelection selection = select_direct_mcp_tools(listing_of(c.servers), &c.metadata);
    EXPECT_EQ(selection.direct.size(), c.direct) << c.label;
    EXPECT_EQ(selection.deferred.size(), c.deferred) << c.label;
    EXPECT_EQ(selection.exposure_mode, c.mode) << c.label;
  }
  const Json none = Json::object();
  const McpToolSelection two = select_direct_mcp_tools(listing_of({{"zeta", 1}, {"alpha", 1}, {"zeta", 1}}), &none);
  EXPECT_EQ(two.namespaces, (Names{"alpha", "zeta"}));
  EXPECT_TRUE(select_direct_mcp_tools(McpToolListing{}, &none).exposure_mode.empty());
  EXPECT_TRUE(select_direct_mcp_tools(std::nullopt, nullptr).namespaces.empty());
}

TEST(SessionToolPolicy, ListingFingerprintIsKeptEvenWithoutTools) {
  McpToolListing empty;
  empty.fingerprint = "fp-empty";
  const SessionToolPolicy policy = policy_for("chat", std::nullopt, empty);
  EXPECT_EQ(policy.mcp_inventory_fingerprint, "fp-empty");
  EXPECT_TRUE(policy.mcp_namespaces.empty());
}

TEST(SessionToolPolicy, MemberOverlaySwitchDropsTheMemberSkillKeys) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"features", {{"memberRuntimeOverlay", false}}}});
  const Json metadata = {{"memberSkillRef", "m1"},
                         {"activeSkills", {"video-director"}},
                         {"directActionFamilies", {"voice"}},
                         {"maxDirectActions", 3}};
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", metadata));
  auto policy = resolve_tool_policy_locked(*state, "chat", std::string("s1"), std::nullopt);
  ASSERT_TRUE(policy.ok());
  // Without the skill the video-director extras are not offered first.
  EXPECT_NE(direct_names(policy.value()).front(), "assets.get");
}

TEST(SessionToolPolicy, AllowedWriteTargetsAreReadAsAList) {
  const SessionToolPolicy policy =
      policy_for("chat", Json{{"allowedWriteTargets", {" manuscripts://current ", "", 3, "x"}}});
  EXPECT_EQ(policy.allowed_write_targets, (Names{"manuscripts://current", "x"}));
}

}  // namespace
}  // namespace zarvo
