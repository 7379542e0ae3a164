// Legacy tool names: the family table, the virtual-path tools and the
// action-argument tools, each case a legacy call and its canonical call.
#include <gtest/gtest.h>

#include "tools/compat/legacy_tool_call.h"
#include "helpers/tool_family.h"

namespace zarvo {
namespace {

Json J(const char* text) { return Json::parse(text); }

struct LegacyCase {
  const char* name;
  const char* arguments;
  const char* tool;
  const char* input;
};

void expect_calls(std::initializer_list<LegacyCase> cases) {
  for (const LegacyCase& c : cases) {
    auto call = translate_legacy_tool_call(c.name, J(c.arguments));
    EXPECT_EQ(call.tool, c.tool) << c.name << " " << c.arguments;
    EXPECT_EQ(call.input, J(c.input)) << c.name << " " << c.arguments << "\n got " << call.input.dump();
  }
}

TEST(ToolFamily, TrimsAndMatchesExactly) {
  const std::pair<const char*, const char*> cases[] = {
      {" Read ", "resource"},
      {"read", "read"},
      {"knowledge_search", "resource"},
      {"Bash", "shell"},
      {"\tbash\n", "shell"},
      {"BASH", "BASH"},
      {"Write", "workflow"},
      {"zarvo_list_spaces", "workflow"},
      {"torvane_update_creator_profile", "workflow"},
      {"shell", "shell"},
      {" tool_search ", "tool_search"},
      {"srv__tool", "srv__tool"},
  };
  for (const auto& [name, family] : cases) EXPECT_EQ(canonical_tool_family(name), family) << name;
}

TEST(LegacyToolCall, NamesAreNeverTrimmed) {
  expect_calls({
      {" Read ", "{}", "", "{}"},
      {"read", "{}", "", "{}"},
      {"Shell", "{}", "", "{}"},
      {"srv__tool", R"({"a":1})", "", "{}"},
      {"bash", R"({"command":"ls"})", "shell", R"({"command":"ls"})"},
      {"shell", "[1]", "shell", "{}"},
      {"tool_search", R"({"query":"x"})", "tool_search", R"({"query":"x"})"},
  });
}

TEST(LegacyToolCall, Read) {
  expect_calls({
      {"Read", "null", "resource",
       R"({"action":"workspace.read","__compat":{"legacyToolName":"Read","translatedAction":"workspace.read"}})"},
      {"Read", R"({"payload":{"path":"notes.md"}})", "resource",
       R"({"action":"workspace.read","path":"notes.md","__compat":{"legacyToolName":"Read","translatedAction":"workspace.read"}})"},
      {"Read", R"({"path":"top.md","payload":{"path":"inner.md"}})", "resource",
       R"({"action":"workspace.read","path":"top.md","__compat":{"legacyToolName":"Read","translatedAction":"workspace.read"}})"},
      {"Read", R"({"path":"PROFILE://Soul.md"})", "workflow",
       R"({"action":"torvane.profile.read","payload":{"docType":"soul"},
           "__compat":{"legacyToolName":"Read","legacyCommand":"PROFILE://Soul.md","translatedAction":"torvane.profile.read"}})"},
      {"Read", R"({"path":"profile://SOUL.MD"})", "workflow",
       R"({"action":"torvane.profile.read","payload":{"docType":"brand_profile"},
           "__compat":{"legacyToolName":"Read","legacyCommand":"profile://SOUL.MD","translatedAction":"torvane.profile.read"}})"},
      {"Read", R"({"path":"profiles://bundle"})", "workflow",
       R"({"action":"torvane.profile.bundle","payload":{},
           "__compat":{"legacyToolName":"Read","legacyCommand":"profiles://bundle","translatedAction":"torvane.profile.bundle"}})"},
      {"Read", R"({"path":"profile://"})", "workflow",
       R"({"action":"torvane.profile.bundle","payload":{},
           "__compat":{"legacyToolName":"Read","legacyCommand":"profile://","translatedAction":"torvane.profile.bundle"}})"},
      {"Read", R"({"path":"torvane://profile/agent"})", "workflow",
       R"({"action":"torvane.profile.read","payload":{"docType":"agent"},
           "__compat":{"legacyToolName":"Read","legacyCommand":"torvane://profile/agent","translatedAction":"torvane.profile.read"}})"},
      {"Read", R"({"path":"torvane://profiles"})", "workflow",
       R"({"action":"torvane.profile.read","payload":{"docType":"brand_profile"},
           "__compat":{"legacyToolName":"Read","legacyCommand":"torvane://profiles","translatedAction":"torvane.profile.read"}})"},
      {"Read", R"({"path":"torvane://projects/a"})", "resource",
       R"({"action":"workspace.read","path":"projects/a","__compat":{"legacyToolName":"Read","translatedAction":"workspace.read"}})"},
      {"Read", R"({"path":"web://example.com/a","limit":5,"maxChars":9,"includeLinks":true})", "workflow",
       R"({"action":"web.fetch","payload":{"url":"https://example.com/a","maxChars":9,"includeLinks":true},
           "__compat":{"legacyToolName":"Read","legacyCommand":"web://example.com/a","translatedAction":"web.fetch"}})"},
      {"Read", R"({"path":"web:///http://x.org ","limit":5})", "workflow",
       R"({"action":"web.fetch","payload":{"url":"http://x.org","maxChars":5},
           "__compat":{"legacyToolName":"Read","legacyCommand":"web:///http://x.org ","translatedAction":"web.fetch"}})"},
      {"Read", R"({"path":" https://x.org/a b "})", "workflow",
       R"({"action":"web.fetch","payload":{"url":" https://x.org/a b "},
           "__compat":{"legacyToolName":"Read","legacyCommand":" https://x.org/a b ","translatedAction":"web.fetch"}})"},
      {"Read", R"({"path":"assets://"})", "resource",
       R"({"action":"workspace.read","__compat":{"legacyToolName":"Read","translatedAction":"workspace.read"}})"},
      {"Read", R"({"path":"assets://a1/b2"})", "workflow",
       R"({"action":"assets.get","payload":{"id":"a1"},
           "__compat":{"legacyToolName":"Read","legacyCommand":"assets://a1/b2","translatedAction":"assets.get"}})"},
      {"Read", R"({"path":"editor://x"})", "", "{}"},
      {"Read", R"({"path":"knowledge://src/a.md","glob":"*.md","other":1})", "resource",
       R"({"action":"knowledge.read","scope":"knowledge","path":"src/a.md","pattern":"*.md",
           "__compat":{"legacyToolName":"Read","translatedAction":"knowledge.read"}})"},
      {"Read", R"({"path":"manuscripts://current"})", "workflow",
       R"({"action":"manuscripts.readCurrent","payload":{},
           "__compat":{"legacyToolName":"Read","legacyCommand":"manuscripts://current","translatedAction":"manuscripts.readCurrent"}})"},
      {"Read", R"({"path":"manuscripts://a/b.md"})", "workflow",
       R"({"action":"manuscripts.read","payload":{"path":"a/b.md"},
           "__compat":{"legacyToolName":"Read","legacyCommand":"manuscripts://a/b.md","translatedAction":"manuscripts.read"}})"},
  });
}

TEST(LegacyToolCall, ListAndSearch) {
  expect_calls({
      {"List", "{}", "resource",
       R"({"action":"workspace.list","__compat":{"legacyToolName":"List","translatedAction":"workspace.list"}})"},
      {"List", R"({"path":"assets://"})", "workflow",
       R"({"action":"assets.search","payload":{"query":""},
           "__compat":{"legacyToolName":"List","legacyCommand":"assets://","translatedAction":"assets.search"}})"},
      {"List", R"({"path":"subjects://s1/x"})", "workflow",
       R"({"action":"assets.get","payload":{"id":"s1"},
           "__compat":{"legacyToolName":"List","legacyCommand":"subjects://s1/x","translatedAction":"assets.get"}})"},
      {"List", R"({"path":"profiles://soul"})", "workflow",
       R"({"action":"torvane.profile.bundle","payload":{},
           "__compat":{"legacyToolName":"List","legacyCommand":"profiles://soul","translatedAction":"torvane.profile.bundle"}})"},
      // "knowledge://" alone names the root of the scope: every file of it.
      {"List", R"({"path":"knowledge://"})", "resource",
       R"({"action":"knowledge.list","scope":"knowledge","pattern":"**/*",
           "__compat":{"legacyToolName":"List","translatedAction":"knowledge.list"}})"},
      {"List", R"({"path":"knowledge:///","pattern":" ","limit":5})", "resource",
       R"({"action":"knowledge.list","scope":"knowledge","pattern":"**/*","limit":5,
           "__compat":{"legacyToolName":"List","translatedAction":"knowledge.list"}})"},
      {"List", R"({"path":"knowledge://notes/"})", "resource",
       R"({"action":"knowledge.list","scope":"knowledge","path":"notes/",
           "__compat":{"legacyToolName":"List","translatedAction":"knowledge.list"}})"},
      {"Read", R"({"path":"knowledge://"})", "resource",
       R"({"action":"knowledge.read","scope":"knowledge",
           "__compat":{"legacyToolName":"Read","translatedAction":"knowledge.read"}})"},
      {"List", R"({"path":"knowledge://","pattern":"p","glob":"g"})", "resource",
       R"({"action":"knowledge.list","scope":"knowledge","pattern":"p",
           "__compat":{"legacyToolName":"List","translatedAction":"knowledge.list"}})"},
      {"Search",
       R"({"path":"knowledge://","query":"q","retrievalMode":"lexical","memberId":"m","collabMemberId":"c","maxBytes":9})",
       "resource",
       R"({"action":"knowledge.search","scope":"knowledge","query":"q","retrievalMode":"lexical","memberId":"m",
           "collabMemberId":"c","maxBytes":9,"pattern":"**/*",
           "__compat":{"legacyToolName":"Search","translatedAction":"knowledge.search"}})"},
      {"Search", R"({"query":"q"})", "resource",
       R"({"action":"workspace.search","query":"q","__compat":{"legacyToolName":"Search","translatedAction":"workspace.search"}})"},
      {"Search", R"({"path":"memory://","query":"q","limit":3})", "workflow",
       R"({"action":"memory.search","payload":{"query":"q"},
           "__compat":{"legacyToolName":"Search","legacyCommand":"memory://","translatedAction":"memory.search"}})"},
      {"Search", R"({"path":"assets://","query":"q","limit":3,"x":1})", "workflow",
       R"({"action":"assets.search","payload":{"query":"q","limit":3},
           "__compat":{"legacyToolName":"Search","legacyCommand":"assets://","translatedAction":"assets.search"}})"},
      {"Search", R"({"path":"web://","payload":{"query":"q"}})", "workflow",
       R"({"command":"help","payload":{"resource":"web","operation":"search",
           "input":{"path":"web://","query":"q","payload":{"query":"q"}}},
           "__compat":{"legacyToolName":"Search","legacyCommand":"web://"}})"},
  });
  // Without a path the workflow translations name "workspace://" as the legacy command.
  auto memory = translate_legacy_tool_call("List", J(R"({"path":5})"));
  EXPECT_EQ(memory.input["__compat"], J(R"({"legacyToolName":"List","translatedAction":"workspace.list"})"));
}

TEST(LegacyToolCall, Write) {
  expect_calls({
      {"Write", R"({"path":"manuscripts://current","content":"body"})", "workflow",
       R"({"action":"manuscripts.writeCurrent","payload":{"content":"body"},
           "__compat":{"legacyToolName":"Write","legacyCommand":"manuscripts://current","translatedAction":"manuscripts.writeCurrent"}})"},
      {"Write", R"({"path":"manuscripts://"})", "workflow",
       R"({"action":"manuscripts.writeCurrent","payload":{"content":""},
           "__compat":{"legacyToolName":"Write","legacyCommand":"manuscripts://","translatedAction":"manuscripts.writeCurrent"}})"},
      {"Write", R"({"path":"manuscripts://a.md","content":{"x":1}})", "workflow",
       R"({"command":"help write","payload":{"path":"manuscripts://a.md","content":{"x":1}},
           "__compat":{"legacyToolName":"Write","legacyCommand":"manuscripts://a.md"}})"},
      {"Write", R"({"path":"profile://agent.md","content":"m"})", "workflow",
       R"({"action":"torvane.profile.update","payload":{"docType":"agent","markdown":"m"},
           "__compat":{"legacyToolName":"Write","legacyCommand":"profile://agent.md","translatedAction":"torvane.profile.update"}})"},
      {"Write", R"({"path":"editor://x","content":"c"})", "", "{}"},
      {"Write", R"({"content":"c"})", "workflow",
       R"({"command":"help write","payload":{"path":"","content":"c"},"__compat":{"legacyToolName":"Write"}})"},
  });
}

TEST(LegacyToolCall, ActionTools) {
  expect_calls({
      {"zarvo_mcp", R"({"action":"oauth-status","serverId":"s"})", "workflow",
       R"({"action":"mcp.oauthStatus","payload":{"action":"oauth-status","serverId":"s"},
           "__compat":{"legacyToolName":"mcp","legacyCommand":"oauth-status","translatedAction":"mcp.oauthStatus"}})"},
      {"mcp", R"({"action":"oauth_status"})", "workflow",
       R"({"action":"mcp.oauthStatus","payload":{"action":"oauth_status"},
           "__compat":{"legacyToolName":"mcp","legacyCommand":"oauth_status","translatedAction":"mcp.oauthStatus"}})"},
      {"mcp", R"({"action":"list-tools"})", "workflow",
       R"({"command":"mcp list-tools","payload":{"action":"list-tools"},
           "__compat":{"legacyToolName":"mcp","legacyCommand":"list-tools"}})"},
      {"mcp", R"({"action":"get_server_info"})", "workflow",
       R"({"command":"mcp get-server-info","payload":{"action":"get_server_info"},
           "__compat":{"legacyToolName":"mcp","legacyCommand":"get_server_info"}})"},
      {"skill", R"({"action":"market_install"})", "workflow",
       R"({"command":"skills market-install","payload":{"action":"market_install"},
           "__compat":{"legacyToolName":"skill","legacyCommand":"market_install"}})"},
      {"zarvo_skill", R"({"action":"do_it"})", "workflow",
       R"({"command":"skills do-it","payload":{"action":"do_it"},
           "__compat":{"legacyToolName":"skill","legacyCommand":"do_it"}})"},
      {"runtime_control", "{}", "workflow",
       R"({"command":"runtime ","payload":{},"__compat":{"legacyToolName":"runtime_control"}})"},
      {"zarvo_runtime_control", R"({"action":"tasks_get","taskId":"t"})", "workflow",
       R"({"action":"runtime.tasks.get","payload":{"action":"tasks_get","taskId":"t"},
           "__compat":{"legacyToolName":"runtime_control","legacyCommand":"tasks_get","translatedAction":"runtime.tasks.get"}})"},
      {"runtime_control", R"({"action":"session_bridge_list_sessions"})", "workflow",
       R"({"command":"runtime session-bridge list-sessions","payload":{"action":"session_bridge_list_sessions"},
           "__compat":{"legacyToolName":"runtime_control","legacyCommand":"session_bridge_list_sessions"}})"},
      {"profile_doc", R"({"action":"read","docType":"/Soul.md","markdown":"m","x":1})", "workflow",
       R"({"action":"torvane.profile.read","payload":{"docType":"soul","markdown":"m"},
           "__compat":{"legacyToolName":"profile_doc","legacyCommand":"read","translatedAction":"torvane.profile.read"}})"},
      {"zarvo_profile_doc", R"({"docType":3})", "workflow",
       R"({"command":"help torvane","payload":{"docType":3},"__compat":{"legacyToolName":"profile_doc"}})"},
      {"torvane_update_profile_doc", R"({"docType":"agent","markdown":"m","reason":"r"})", "workflow",
       R"({"action":"torvane.profile.update","payload":{"docType":"agent","markdown":"m","reason":"r"},
           "__compat":{"legacyToolName":"torvane_update_profile_doc","translatedAction":"torvane.profile.update"}})"},
      {"torvane_update_creator_profile", R"({"docType":"soul","markdown":"m"})", "workflow",
       R"({"action":"torvane.profile.update","payload":{"docType":"brand_profile","markdown":"m"},
           "__compat":{"legacyToolName":"torvane_update_creator_profile","translatedAction":"torvane.profile.update"}})"},
  });
}

TEST(LegacyToolCall, QueriesAndResourceTools) {
  expect_calls({
      {"zarvo_list_spaces", R"({"query":"q","limit":2,"other":1})", "workflow",
       R"({"command":"spaces list","payload":{"query":"q","limit":2},
           "__compat":{"legacyToolName":"query","legacyCommand":"spaces.list"}})"},
      {"zarvo_search_memory", R"({"query":"q"})", "workflow",
       R"({"action":"memory.search","payload":{"query":"q"},
           "__compat":{"legacyToolName":"query","legacyCommand":"memory.search","translatedAction":"memory.search"}})"},
      {"query", R"({"operation":"torvane.profile.onboarding","status":"s"})", "workflow",
       R"({"command":"torvane profile-onboarding","payload":{"status":"s"},
           "__compat":{"legacyToolName":"query","legacyCommand":"torvane.profile.onboarding"}})"},
      {"zarvo_app_query", R"({"operation":7})", "workflow",
       R"({"command":"help","payload":{},"__compat":{"legacyToolName":"query"}})"},
      {"zarvo_read_path", R"({"path":"a","limit":1,"maxChars":2,"x":3})", "resource",
       R"({"action":"read","path":"a","limit":1,"maxChars":2})"},
      {"knowledge_grep", R"({"query":"q","glob":"g","sourceId":"s"})", "resource",
       R"({"action":"search","scope":"knowledge","query":"q","sourceId":"s"})"},
      {"Operate", "null", "workflow",
       R"({"command":"help","payload":{"resource":"","operation":"","input":{}},
           "__compat":{"legacyToolName":"Operate","legacyCommand":"unknown"}})"},
      {"app_cli", "null", "workflow", "{}"},
      {"zarvo_fs", R"({"action":"list"})", "resource",
       R"({"action":"workspace.list","__compat":{"legacyToolName":"resource","legacyCommand":"list","translatedAction":"workspace.list"}})"},
  });
}

TEST(LegacyToolCall, VirtualPathSplit) {
  using Split = std::pair<std::string, std::string>;
  EXPECT_EQ(split_virtual_path("  notes/a.md "), (Split{"workspace", "notes/a.md"}));
  EXPECT_EQ(split_virtual_path(" Web :///Host/A/ "), (Split{"web", "Host/A/"}));
  EXPECT_EQ(split_virtual_path("a://b://c"), (Split{"a", "b://c"}));
  EXPECT_EQ(first_path_segment("//a/b/"), "a");
  EXPECT_EQ(first_path_segment(""), "");
}

}  // namespace
}  // namespace zarvo
