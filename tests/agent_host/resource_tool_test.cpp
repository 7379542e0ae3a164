// The resource tool on a real temporary workspace: the action table, reads
// cut to maxChars, links and ".." that lead out, writes refused before
// anything is created, and a write that replaces a link instead of
// following it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "agent_host/bounded_text_file.h"
#include "agent_host/resource_tool.h"
#include "agent_host/tool_executor.h"
#include "app_state/workspace.h"
#include "tools/json_string_payload.h"
#include "tools/knowledge_search/knowledge_tool.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ResourceTool : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    auto r = workspace_root(*state);
    ASSERT_TRUE(r.ok()) << r.error();
    root = fs::canonical(r.value());
    outside = env.root() / "outside";
    fs::create_directories(outside);
    write_file(outside / "secret.txt", "secret");
    fs::create_directory_symlink(outside, root / "out");
  }

  Result<Json> run(Json args) {
    InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
    ToolRouteOutcome route;
    route.normalized_tool_name = "resource";
    route.arguments = std::move(args);
    return run_resource_tool(ctx, route, decoration);
  }

  std::string error_of(Json args) {
    auto r = run(std::move(args));
    return r.ok() ? "ok: " + r.value().dump() : r.error();
  }

  std::string enveloped(const std::string& text) { return decoration.error(text); }

  TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root, outside;
  ToolDecoration decoration{"resource", std::nullopt, "fp"};
};

TEST_F(ResourceTool, ActionTable) {
  write_file(root / "a.md", "A");
  const std::string no_scope =
      "knowledge tool requires advisorId, memberId/sourceId, or a session bound to one advisor/member";
  const std::string missing_query = "Search(path=\"workspace://\", query=\"...\") requires query";
  struct Case {
    Json args;
    std::string expected;  // "list" = the workspace root's listing
  };
  const Case cases[] = {
      {{{"action", " list "}, {"scope", "KNOWLEDGE"}}, enveloped(no_scope)},
      {{{"action", "list"}, {"scope", "knowledge://"}}, "list"},
      {{{"action", "read"}, {"scope", "Knowledge"}, {"path", "a.md"}},
       enveloped("knowledge file does not exist: a.md")},
      {{{"action", "search"}, {"scope", "knowledge"}}, enveloped(no_scope)},
      {{{"action", "search"}}, enveloped(missing_query)},
      {{{"action", "knowledge.list"}, {"scope", "workspace"}}, enveloped(no_scope)},
      {{{"action", "knowledge.attach"}}, enveloped(no_scope)},
      {{{"action", "workspace.list"}, {"scope", "knowledge"}}, "list"},
      {{{"action", "workspace.search"}}, enveloped(missing_query)},
      {{{"action", "workspace.create"}}, enveloped("unsupported fs action: workspace.create")},
      {{{"action", "Workspace.list"}}, enveloped("unsupported fs action: Workspace.list")},
      {Json::object(), enveloped("unsupported fs action: ")},
  };
  for (const Case& c : cases) {
    auto r = run(c.args);
    if (c.expected == "list") {
      ASSERT_TRUE(r.ok()) << c.args.dump() << r.error();
      EXPECT_EQ(r.value()["path"], root.string());
    } else {
      ASSERT_FALSE(r.ok()) << c.args.dump();
      EXPECT_EQ(r.error(), c.expected) << c.args.dump();
    }
  }
}

TEST_F(ResourceTool, ListLimits) {
  for (int i = 0; i < 60; ++i) write_file(root / ("f" + std::to_string(100 + i)), "x");
  const std::pair<Json, size_t> cases[] = {{Json{{"action", "list"}}, 20},
                                           {Json{{"action", "list"}, {"limit", 0}}, 1},
                                           {Json{{"action", "list"}, {"limit", 500}}, 50},
                                           {Json{{"action", "list"}, {"limit", 7}}, 7}};
  for (const auto& [args, count] : cases) {
    auto r = run(args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value()["entries"].size(), count) << args.dump();
  }
  EXPECT_EQ(error_of({{"action", "list"}, {"path", "f100"}}), "not a directory: " + (root / "f100").string());
}

TEST_F(ResourceTool, ReadsAreCutToMaxChars) {
  std::string long_text;
  for (int i = 0; i < 10000; ++i) long_text += (i % 2 ? "字" : "a");
  write_file(root / "long.md", long_text);
  write_file(root / "one.md", "x");
  struct Case {
    std::string path;
    Json max_chars;
    size_t chars;
    std::string tail;
  };
  const Case cases[] = {
      {"long.md", nullptr, 4000, "…"}, {"long.md", 0, 1, "…"}, {"long.md", 3, 3, "a字…"},
      {"long.md", 99999, 10000, "字"}, {"one.md", 0, 1, "x"},
  };
  for (const Case& c : cases) {
    Json args = {{"action", "workspace.read"}, {"path", c.path}};
    if (!c.max_chars.is_null()) args["maxChars"] = c.max_chars;
    auto r = run(args);
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string content = r.value()["content"];
    EXPECT_TRUE(content.ends_with(c.tail)) << args.dump();
    if (c.max_chars == 99999) {
      EXPECT_EQ(content, long_text);
    }
  }
  auto r = run({{"action", "read"}, {"path", "long.md"}, {"maxChars", 5}});
  EXPECT_EQ(r.value()["content"], "a字a字…");
  EXPECT_EQ(r.value()["path"], (root / "long.md").string());
}

TEST_F(ResourceTool, ReadFailures) {
  write_file(root / "image.png", std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10));
  fs::create_directories(root / "dir");
  write_file(root / "dir" / "inner.md", "i");
  EXPECT_EQ(error_of({{"action", "read"}, {"path", "image.png"}}), "stream did not contain valid UTF-8");
  EXPECT_EQ(error_of({{"action", "read"}}), "path is required for Read(path=\"workspace://...\")");
  EXPECT_EQ(error_of({{"action", "read"}, {"path", "missing.md"}}),
            enveloped("not a file: " + (root / "missing.md").string()));
  EXPECT_EQ(error_of({{"action", "read"}, {"path", "out/secret.txt"}}), "path is outside currentSpaceRoot");
  EXPECT_EQ(error_of({{"action", "read"}, {"path", "../outside/secret.txt"}}), "path is outside currentSpaceRoot");
  auto folder = run({{"action", "read"}, {"path", "dir"}});
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_NE(folder.value().dump().find("inner.md"), std::string::npos);
}

TEST_F(ResourceTool, WritesAndFolders) {
  struct Case {
    Json args;
    std::string expected;  // the error text, or "" for success
  };
  fs::create_directories(root / "folder");
  // A link in the workspace that leads out is named in the refusal.
  const std::string link_refusal = link_in_place_refusal(held_workspace_root(*state)->shown("out")).message;
  const Case cases[] = {
      {{{"action", "workspace.write"}, {"content", "x"}}, "path is required for workspace.write"},
      {{{"action", "workspace.write"}, {"path", "a/../b.md"}, {"content", "x"}},
       "parent directory traversal is not allowed"},
      {{{"action", "workspace.write"}, {"path", "b.md"}, {"content", " \n "}},
       "content is required for workspace.write"},
      {{{"action", "workspace.write"}, {"path", "out/new.md"}, {"content", "x"}}, link_refusal},
      {{{"action", "workspace.write"}, {"path", "folder"}, {"content", "x"}},
       "cannot write file over directory: " + (root / "folder").string()},
      {{{"action", "workspace.createDirectory"}}, "path is required for workspace.createDirectory"},
      {{{"action", "workspace.createDirectory"}, {"path", "x/../y"}}, "parent directory traversal is not allowed"},
      {{{"action", "workspace.createDirectory"}, {"path", "out/made"}}, link_refusal},
      {{{"action", "workspace.createDirectory"}, {"path", (root / "out" / "made").string()}}, link_refusal},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.args), c.expected) << c.args.dump();
  EXPECT_FALSE(fs::exists(outside / "new.md"));
  EXPECT_FALSE(fs::exists(outside / "made"));

  auto written = run({{"action", "workspace.write"}, {"path", "deep/er/title.md"}, {"content", "\n# 标题\n\n"}});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), (Json{{"success", true}, {"path", (root / "deep/er/title.md").string()}, {"bytes", 8}}));
  EXPECT_EQ(read_all(root / "deep/er/title.md"), "# 标题");

  auto made = run({{"action", "workspace.createDirectory"}, {"path", "folder"}});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), (Json{{"success", true}, {"path", (root / "folder").string()}, {"kind", "directory"}}));
  EXPECT_FALSE(run({{"action", "workspace.createDirectory"}, {"path", "deep/er/title.md"}}).ok());
}

TEST_F(ResourceTool, AFolderTargetIsRefusedBeforeAnyParentIsCreated) {
  // The target is a folder inside folders that do not exist yet only when
  // something is already there; check that nothing new appears on refusal.
  fs::create_directories(root / "p" / "q");
  const auto before = std::distance(fs::recursive_directory_iterator(root), {});
  EXPECT_EQ(error_of({{"action", "workspace.write"}, {"path", "p/q"}, {"content", "x"}}),
            "cannot write file over directory: " + (root / "p" / "q").string());
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root), {}), before);
}

TEST_F(ResourceTool, AWriteReplacesALinkAtTheNameInsteadOfFollowingIt) {
  // The tool writes beneath the held workspace root: a link placed at the
  // file's own name after the path check is replaced, never written through.
  auto held = held_workspace_root(*state);
  ASSERT_TRUE(held.ok()) << held.error();
  fs::create_symlink(outside / "secret.txt", root / "swapped.md");
  ASSERT_TRUE(held.value().write_file("swapped.md", "mine").ok());
  EXPECT_EQ(read_all(outside / "secret.txt"), "secret");
  EXPECT_FALSE(fs::is_symlink(root / "swapped.md"));
  EXPECT_EQ(read_all(root / "swapped.md"), "mine");
  // A folder on the way swapped for a link.
  auto refused = held.value().write_file(fs::path("out") / "new.md", "mine");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();
  EXPECT_FALSE(fs::exists(outside / "new.md"));
  // Nothing but the written file is left behind.
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
}

TEST_F(ResourceTool, ABoundedReadStopsWithinItsPrefix) {
  // Invalid bytes past the prefix are never read; a character cut by the
  // prefix's end is dropped, not reported as invalid.
  write_file(root / "big.md", std::string(7, 'a') + "字" + std::string("\xff\xff"));
  auto held = held_workspace_root(*state);
  ASSERT_TRUE(held.ok()) << held.error();
  auto r = read_text_prefix(*held, "big.md", 1);  // 8 bytes: "aaaaaaa" + first byte of 字
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), std::string(7, 'a'));
  write_file(root / "cut.md", "ab\xe5\xad");  // a whole file ending inside a character
  auto cut = read_text_prefix(*held, "cut.md", 100);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "stream did not contain valid UTF-8");
}

TEST(ResourceToolArguments, PayloadTextAndKnowledgeScope) {
  struct Case {
    Json args;
    Json expected;
  };
  const Case cases[] = {
      {{{"payload", R"({"q":"x"})"}, {"action", "search"}}, {{"payload", {{"q", "x"}}}, {"action", "search"}}},
      {{{"payload", "[1]"}}, {{"payload", "[1]"}}},
      {{{"payload", "{bad"}}, {{"payload", "{bad"}}},
      {{{"payload", "  "}}, {{"payload", "  "}}},
      {{{"payload", {{"a", 1}}}}, {{"payload", {{"a", 1}}}}},
      {Json::array({1}), Json::array({1})},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_json_string_payload(c.args), c.expected) << c.args.dump();

  const std::pair<const char*, bool> words[] = {
      {"knowledge", true}, {"KnowLEDGE", true}, {"knowledge://", false}, {" knowledge", false}, {"", false}};
  for (const auto& [word, expected] : words) EXPECT_EQ(is_knowledge_word(word), expected) << word;
}

TEST_F(ResourceTool, ALongFileNameStillFitsThroughTheTemporaryFile) {
  const std::string name(250, 'n');
  auto r = run({{"action", "workspace.write"}, {"path", name}, {"content", "x"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_all(root / name), "x");
}

TEST_F(ResourceTool, ThroughTheExecutorAReadIsStampedWithTheNormalizedTool) {
  write_file(root / "notes.md", "# notes");
  ToolTargets targets = ToolTargets::standard();
  targets.route = [](const InteractiveToolContext&, const std::string&, const Json& args) -> Result<ToolRouteOutcome> {
    ToolRouteOutcome route;
    route.normalized_tool_name = "resource";
    route.arguments = {{"action", "workspace.read"}, {"path", args.at("file_path")}};
    route.tool_plan_fingerprint = "plan-7";
    return route;
  };
  InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
  auto r = execute_tool_call(ctx, "Read", Json{{"file_path", "notes.md"}}, targets);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), (Json{{"ok", true},
                             {"tool", "resource"},
                             {"action", "workspace.read"},
                             {"data", {{"content", "# notes"}, {"path", (root / "notes.md").string()}}},
                             {"meta", {{"toolPlanFingerprint", "plan-7"}}}}));
  auto outside_read = execute_tool_call(ctx, "Read", Json{{"file_path", "out/secret.txt"}}, targets);
  ASSERT_FALSE(outside_read.ok());
  EXPECT_EQ(outside_read.error(), "path is outside currentSpaceRoot");
}

}  // namespace
}  // namespace zarvo
