// The ToolSpecs of the built-in tools and the virtual path schema.
#include <gtest/gtest.h>

#include "json/json_write.h"
#include "tools/catalog/builtin_tools.h"

namespace zarvo {
namespace {

TEST(BuiltinToolSpec, TheEighteenTools) {
  struct Case {
    std::string_view name;
    std::string_view kind;
    size_t budget;
    bool concurrency_safe;
  };
  const Case cases[] = {
      {"Read", "file_system", 20000, true},
      {"List", "file_system", 16000, true},
      {"Search", "file_system", 20000, true},
      {"Write", "file_system", 16000, false},
      {"resource", "file_system", 20000, true},
      {"Operate", "workflow", 20000, false},
      {"workflow", "workflow", 20000, false},
      {"bash", "bash", 20000, true},
      {"shell", "shell", 40000, false},
      {"tool_search", "runtime_control", 24000, true},
      {"query", "app_query", 12000, true},
      {"skill", "skill", 12000, false},
      {"mcp", "mcp", 20000, true},
      {"profile_doc", "profile_doc", 16000, false},
      {"runtime_control", "runtime_control", 20000, false},
      {"knowledge_glob", "file_system", 16000, true},
      {"knowledge_grep", "file_system", 18000, true},
      {"knowledge_read", "file_system", 20000, true},
  };
  for (const auto& c : cases) {
    const auto spec = builtin_tool_spec(c.name);
    ASSERT_TRUE(spec) << c.name;
    EXPECT_EQ(spec->name, c.name);
    EXPECT_EQ(tool_kind_name(spec->kind), c.kind) << c.name;
    EXPECT_EQ(spec->output_budget_chars, c.budget) << c.name;
    EXPECT_EQ(spec->concurrency_safe, c.concurrency_safe) << c.name;
    EXPECT_FALSE(spec->requires_approval) << c.name;
  }
  for (const auto name : {"web.fetch", "Bash", "operate", "", "READ", "Read ", "memory.search", "mcp__x__y"})
    EXPECT_FALSE(builtin_tool_spec(name)) << name;
}

TEST(BuiltinToolSpec, DescriptionsQuotedWhole) {
  struct Case {
    std::string_view name;
    std::string_view description;
  };
  const Case cases[] = {
      {"Read",
       "Read one local, web URL, or virtual resource. Use paths like https://example.com/article, "
       "workspace://docs/a.md, knowledge://, profiles://brand_profile, or manuscripts://current. Do not use "
       "bash/curl for web pages."},
      {"skill",
       "Disabled legacy alias for skill runtime and AI-role management. Use Operate(resource=\"skills\", "
       "operation=\"list|invoke\") instead."},
      {"bash",
       "Read-only shell inspection inside currentSpaceRoot. Supports pwd, ls, find, rg, cat, head, tail, sed, wc, "
       "jq, and read-only git commands. Do not use this for real host CLI execution, PATH checks, curl, which, "
       "type, command -v, node, npm, pnpm, or tool-specific CLIs; use Operate(resource=\"cli_runtime\", "
       "operation=\"inspect|diagnose|run\") instead."},
      {"workflow",
       "Structured business actions for the current runtime mode. Always call it with `action` and an optional "
       "`payload` object."},
      {"knowledge_grep",
       "Disabled legacy alias for advisor/member knowledge search. Use Search(path=\"knowledge://\", "
       "query=\"...\") instead."},
      {"query", "Disabled legacy alias for app queries. Use Read/List/Search/Write/Operate instead."},
  };
  for (const auto& c : cases) EXPECT_EQ(builtin_tool_spec(c.name)->description, c.description) << c.name;
}

TEST(VirtualPathPropertySchema, FourExamplesAndTheDescriptionAsGiven) {
  EXPECT_EQ(json_compact_text(virtual_path_property_schema("")),
            R"({"description":"","examples":["workspace://README.md","knowledge://","profiles://brand_profile",)"
            R"("manuscripts://current"],"type":"string"})");
  EXPECT_EQ(virtual_path_property_schema(" x ")["description"], " x ");
}

}  // namespace
}  // namespace zarvo
