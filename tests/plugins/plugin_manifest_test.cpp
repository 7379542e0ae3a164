// Plugin manifests: where they lie, how they are read and the order of their
// checks, the home section's rules among them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "plugins/plugin_manifest.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string load_failure(const fs::path& root) {
  auto manifest = load_plugin_manifest(root);
  return manifest ? std::string() : manifest.error();
}

// The manifest's validation failure for this text ("" when valid), parse
// failures as "parse: <text>".
std::string check(const std::string& text) {
  auto manifest = parse_plugin_manifest_text(text);
  if (!manifest) return "parse: " + manifest.error();
  if (manifest->name.empty()) manifest->name = "tool";
  Status status = validate_plugin_manifest("/plugins/tool", *manifest);
  return status ? std::string() : status.error();
}

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string widgets(size_t count, std::string_view list = "widgets") {
  std::string out = "{\"permissions\": {\"capabilities\": [\"ui.home\"]}, \"home\": {\"" + std::string(list) + "\": [";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ",";
    out += R"({"id": "w)" + std::to_string(i) + R"(", "title": "T", "kind": "list"})";
  }
  return out + "]}}";
}

TEST(PluginManifest, LocationsInOrderAndOnlyRegularFiles) {
  testing::TempEnv env;
  fs::path root = env.root() / "my-tool";
  testing::write_file(root / "plugin.json", R"({"name": "plain"})");
  EXPECT_EQ(load_plugin_manifest(root)->name, "plain");
  testing::write_file(root / ".quenda-plugin" / "plugin.json", R"({"name": "quenda"})");
  EXPECT_EQ(load_plugin_manifest(root)->name, "quenda");
  testing::write_file(root / ".codex-plugin" / "plugin.json", R"({"name": "codex"})");
  EXPECT_EQ(load_plugin_manifest(root)->name, "quenda");
  // A folder of the first location's name is passed over, a file is not.
  fs::create_directories(root / ".zarvo-plugin" / "plugin.json");
  EXPECT_EQ(load_plugin_manifest(root)->name, "quenda");
  fs::remove(root / ".zarvo-plugin" / "plugin.json");
  testing::write_file(root / ".zarvo-plugin" / "plugin.json", R"({"name": "zarvo"})");
  EXPECT_EQ(find_plugin_manifest_path(root), root / ".zarvo-plugin" / "plugin.json");
  EXPECT_EQ(load_plugin_manifest(root)->name, "zarvo");

  // A named pipe is no manifest (and is never opened), a link to a file is.
  fs::path piped = env.root() / "piped";
  fs::create_directories(piped);
  ASSERT_EQ(mkfifo((piped / "plugin.json").c_str(), 0600), 0);
  EXPECT_EQ(find_plugin_manifest_path(piped), std::nullopt);
  EXPECT_EQ(load_failure(piped), "missing .zarvo-plugin/plugin.json");
  fs::path linked = env.root() / "linked";
  fs::create_directories(linked);
  fs::create_symlink(root / "plugin.json", linked / "plugin.json");
  EXPECT_EQ(load_plugin_manifest(linked)->name, "plain");

  EXPECT_EQ(load_failure(env.root() / "empty"), "missing .zarvo-plugin/plugin.json");
}

TEST(PluginManifest, ReadFailuresAndTheFolderNameForABlankName) {
  testing::TempEnv env;
  fs::path bad = env.root() / "bad";
  testing::write_file(bad / "plugin.json", std::string("{\"name\": \"a\xff\"}"));
  EXPECT_EQ(load_failure(bad), "failed to read plugin manifest: stream did not contain valid UTF-8");

  fs::path tool = env.root() / "my-tool";
  testing::write_file(tool / "plugin.json", "{}");
  auto manifest = load_plugin_manifest(tool);
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->name, "my-tool");
  EXPECT_FALSE(manifest->version);
  EXPECT_TRUE(manifest->platforms.empty() && manifest->ui.empty() && manifest->permissions.capabilities.empty());
  EXPECT_TRUE(manifest->home.widgets.empty());
  // The folder's name is taken as it is, and a trailing slash changes nothing.
  EXPECT_EQ(load_plugin_manifest(env.root() / "my-tool" / "")->name, "my-tool");
  testing::write_file(env.root() / "my tool" / "plugin.json", R"({"name": " \n "})");
  EXPECT_EQ(load_failure(env.root() / "my tool"), "plugin name only allows ASCII letters, digits, `-`, and `_`");

  fs::path parse = env.root() / "parse";
  testing::write_file(parse / "plugin.json", R"({"name": 5})");
  EXPECT_EQ(load_failure(parse).rfind("failed to parse plugin manifest: ", 0), 0u) << load_failure(parse);
}

TEST(PluginManifest, ReadingRules) {
  const std::string parse = "parse: ";
  // Null means unset only where the default is unset.
  EXPECT_EQ(check(R"({"version": null, "interface": null, "description": null})"), "");
  EXPECT_EQ(check(R"({"interface": {"logo": null, "defaultPrompt": null}})"), "");
  for (std::string text :
       {R"({"permissions": null})", R"({"ui": null})", R"({"platforms": null})", R"({"home": null})", R"({"name": 5})",
        R"({"name": null})", R"({"platforms": [1]})", R"({"ui": {"home": 1}})",
        R"({"permissions": {"network": "a.com"}})", R"({"name": "a", "name": "b"})",
        R"({"home": {"widgets": [], "widgets": []}})", R"({"interface": {"logo": "./a", "logo": "./b"}})", R"({} x)",
        R"({"name": "a")", R"({"home": {"widgets": [{"id": "a", "id": "b"}]}})",
        R"({"home": {"widgets": [{"order": 1.5}]}})", R"({"home": {"widgets": [{"limit": -1}]}})"}) {
    EXPECT_EQ(check(text).rfind(parse, 0), 0u) << text << " -> " << check(text);
  }
  auto manifest = parse_plugin_manifest_text(
      R"({"name": "w", "other": [1, {"x": 2}], "ui": {"settings": "./s", "home": "./a", "home": "./b"},
          "permissions": [["ui.home"]], "home": [[{"id": "w1"}], [], []], "interface": {"displayName": "W", "extra": 1}})");
  ASSERT_TRUE(manifest) << manifest.error();
  // The ui object is held sorted, a repeated slot keeping its last value.
  ASSERT_EQ(manifest->ui.size(), 2u);
  EXPECT_EQ(manifest->ui.begin()->first, "home");
  EXPECT_EQ(manifest->ui.begin()->second, "./b");
  // The array forms hold the values in declared order.
  EXPECT_EQ(manifest->permissions.capabilities, std::vector<std::string>{"ui.home"});
  ASSERT_EQ(manifest->home.widgets.size(), 1u);
  EXPECT_EQ(manifest->home.widgets[0].id, "w1");
  EXPECT_EQ(manifest->interface->display_name, "W");
}

TEST(PluginManifest, ChecksInOrderFirstFailureOnly) {
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"version": "1.0.0+build_7"})", ""},
           {R"({"version": "1 0", "permissions": {"capabilities": ["nope"]}})",
            "version only allows ASCII letters, digits, `.`, `+`, `-`, and `_`"},
           {R"({"permissions": {"capabilities": ["UI.home"]}})", "unknown plugin capability `UI.home`"},
           {R"({"permissions": {"capabilities": [" ui.home"]}})", "unknown plugin capability ` ui.home`"},
           {R"({"interface": {"capabilities": ["anything at all"]}})", ""},
           {R"({"permissions": {"approvalRequired": ["media.read", "x"]}})",
            "unknown approval-required plugin capability `x`"},
           {R"({"permissions": {"network": [" a-1.example.com "]}})", ""},
           {R"({"permissions": {"network": ["   "]}})", "network host must not be empty"},
           {R"({"permissions": {"network": [" a.com:80 "]}})", "invalid network host `a.com:80`"},
           {R"({"ui": {"sidebar": "./a", "zzz": "./b"}})", "unknown plugin UI slot `sidebar`"},
           {R"({"ui": {"home": "   "}})", ""},
           {R"({"ui": {"home": "a.html"}})", "ui.home path must start with `./`"},
           {R"({"skills": "./skills", "mcpServers": "servers.json"})", "mcpServers path must start with `./`"},
           {R"({"media": "./"})", "media path must not be `./`"},
           {R"({"interface": {"logo": "./a/../b"}})", "interface.logo path must not contain `..`"},
           {R"({"interface": {"defaultPrompt": [1, 2, 3, 4]}})", "interface.defaultPrompt supports at most 3 prompts"},
           {R"({"home": {"widgets": [{"id": "w", "title": "T", "kind": "list"}]}})",
            "home extensions require `ui.home` capability"},
           {R"({"home": {}})", ""},
       }) {
    EXPECT_EQ(check(c.text), c.error) << c.text;
  }
}

TEST(PluginManifest, HomeSection) {
  const std::string home = R"({"permissions": {"capabilities": ["ui.home"]}, "home": )";
  struct Case {
    std::string home;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"widgets": [{"id": "w", "title": "T", "kind": "  list ", "source": " media.recent "}]})", ""},
           {R"({"widgets": [{"id": "", "title": "T", "kind": "list"}]})", "home.widgets.id must not be empty"},
           {R"({"widgets": [{"id": "w", "title": "T", "kind": " List "}]})", "home.widgets.w uses unknown kind `List`"},
           {R"({"sidebarSections": [{"id": "s", "title": "T", "kind": "metric", "source": "media.list"}]})",
            "home.sidebarSections.s uses unknown data source `media.list`"},
           {R"({"widgets": [{"id": "w", "title": "T", "kind": "list", "source": "  "}]})", ""},
           {R"({"widgets": [{"id": "w", "title": "T", "kind": "prompt", "prompt": " "}]})",
            "home.widgets.w.prompt must not be empty"},
           {R"({"widgets": [{"id": "w", "title": " \n ", "kind": "list"}]})", "home.widgets.w.title must not be empty"},
           {R"({"widgets": [{"id": "w", "title": ")" + repeated("书", 81) + R"(", "kind": "list"}]})",
            "home.widgets.w.title must be at most 80 chars"},
           {R"({"quickActions": [{"id": "q", "label": "Go", "target": "  "}]})", ""},
           {R"({"quickActions": [{"id": "q", "label": "Go", "target": " coverStudio "}]})", ""},
           {R"({"quickActions": [{"id": "q", "label": "Go", "target": "settings"}]})",
            "home.quickActions.q uses unknown target `settings`"},
           {R"({"quickActions": [{"id": "q", "label": ")" + repeated("a", 41) + R"("}]})",
            "home.quickActions.label must be at most 40 chars"},
           {R"({"quickActions": [{"id": "q.1", "label": "Go"}]})",
            "home.quickActions.id only allows ASCII letters, digits, `-`, and `_`"},
           {R"({"quickActions": [{"id": "q", "label": "Go", "prompt": ""}]})",
            "home.quickActions.prompt must not be empty"},
       }) {
    EXPECT_EQ(check(home + c.home + "}"), c.error) << c.home;
  }
  EXPECT_EQ(check(widgets(12)), "");
  EXPECT_EQ(check(widgets(13)), "home.widgets supports at most 12 entries");
  EXPECT_EQ(check(widgets(13, "sidebarSections")), "home.sidebarSections supports at most 12 entries");
  std::string actions =
      R"({"permissions": {"capabilities": ["ui.home"]}, "home": {"widgets": [{"id": "w"}], "quickActions": [)";
  for (int i = 0; i < 13; ++i) actions += std::string(i ? "," : "") + R"({"id": "q", "label": "L"})";
  // The widget lists are checked first: the widget's kind fails before the count.
  EXPECT_EQ(check(actions + "]}}"), "home.widgets.w uses unknown kind ``");
}

}  // namespace
}  // namespace zarvo
