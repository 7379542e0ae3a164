// Which tool calls a turn may count as changing nothing: only catalog actions
// that say so, under the family that holds them, and a "workflow" call with
// no arguments (refused before it runs); anything else (a write, a
// shell command, an MCP tool, an unknown or misspelt action, an action under
// the other family) counts as a change.
#include <gtest/gtest.h>

#include "agent/tool_call_effects.h"

namespace zarvo {
namespace {

TEST(ToolCallEffects, OnlyCatalogActionsThatChangeNothingCount) {
  struct Case {
    const char* tool;
    const char* arguments;
    bool changes_nothing;
  };
  const Case cases[] = {
      {"workflow", R"({"action":"memory.list"})", true},
      {"workflow", R"({"action":"memory.search","payload":{"query":"x"}})", true},
      {"workflow", R"({"action":"memory.add","payload":{"content":"x"}})", false},
      {"workflow", R"({"action":"memory.archive"})", false},
      {"resource", R"({"action":"workspace.read","payload":{"path":"a.md"}})", true},
      {"resource", R"({"action":"workspace.write","payload":{"path":"a.md"}})", false},
      // An action is looked up in its own family's table only.
      {"resource", R"({"action":"memory.list"})", false},
      {"workflow", R"({"action":"workspace.read"})", false},
      {"workflow", R"({"action":"memory.lists"})", false},
      {"workflow", R"({"action":7})", false},
      // No action at all: refused before anything runs.
      {"workflow", R"({})", true},
      {"workflow", R"({"__compat":{"legacyToolName":"workflow"}})", true},
      {"workflow", R"({"payload":{"query":"x"}})", false},
      {"workflow", R"({"command":"memory add x"})", false},
      {"resource", R"({})", false},
      {"workflow", R"("memory.list")", false},
      {"shell", R"({"command":"ls"})", false},
      {"Write", R"({"path":"manuscripts://current","content":"x"})", false},
      {"Read", R"({"path":"a.md"})", false},
      {"mcp__server__tool", R"({"action":"memory.list"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    EXPECT_EQ(tool_call_changes_nothing(c.tool, Json::parse(c.arguments)), c.changes_nothing);
  }
}

}  // namespace
}  // namespace zarvo
