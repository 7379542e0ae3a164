// The plugin vocabulary and the shared rules: data sources, capabilities,
// identifiers, versions, hosts, plugin-relative paths and measured texts.
#include <gtest/gtest.h>

#include <string>

#include "plugins/plugin_rules.h"

namespace zarvo {
namespace {

std::string failure(const Status& status) { return status ? std::string() : status.error(); }

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(PluginRules, DataSourcesAndCapabilities) {
  for (std::string_view name : {"media.recent", "media.assets", "media.count", "subjects.list", "subjects.recent",
                                "subjects.count", "knowledge.items", "knowledge.recent", "knowledge.count",
                                "manuscripts.tree", "manuscripts.count", "manuscripts.recent"}) {
    EXPECT_TRUE(is_plugin_data_source(name)) << name;
  }
  for (std::string_view name :
       {"media.list", "Media.recent", " media.recent", "media", "subjects", "knowledge", "manuscripts", ""}) {
    EXPECT_FALSE(is_plugin_data_source(name)) << name;
  }
  EXPECT_EQ(plugin_data_source_capabilities("subjects.count"),
            (std::vector<std::string_view>{"subjects.read", "assets.read"}));
  EXPECT_EQ(plugin_data_source_capabilities("media.count"), (std::vector<std::string_view>{"media.read"}));
  EXPECT_TRUE(plugin_data_source_capabilities("media.list").empty());

  EXPECT_TRUE(is_known_plugin_capability("ui.home"));
  EXPECT_TRUE(is_known_plugin_capability("manuscripts.write.current"));
  EXPECT_TRUE(is_known_plugin_capability("network.request.scoped"));
  EXPECT_FALSE(is_known_plugin_capability("UI.home"));
  EXPECT_FALSE(is_known_plugin_capability(" ui.home"));
  EXPECT_FALSE(is_known_plugin_capability("ui"));
}

TEST(PluginRules, IdentifiersVersionsAndHosts) {
  struct Case {
    std::string value;
    std::string error;
  };
  const std::string chars = "plugin name only allows ASCII letters, digits, `-`, and `_`";
  for (const Case& c : std::vector<Case>{{"my-tool_2", ""},
                                         {"", "plugin name must not be empty"},
                                         {" \t\u3000", "plugin name must not be empty"},
                                         {" tool", chars},
                                         {"my.tool", chars},
                                         {"my tool", chars},
                                         {"工具", chars}}) {
    EXPECT_EQ(failure(validate_plugin_identifier(c.value, "plugin name")), c.error) << c.value;
  }
  const std::string version_chars = "version only allows ASCII letters, digits, `.`, `+`, `-`, and `_`";
  for (const Case& c : std::vector<Case>{{"1.0.0+build_7", ""},
                                         {"local", ""},
                                         {"", "version must not be empty"},
                                         {"   ", "version must not be empty"},
                                         {".", "version must not be `.` or `..`"},
                                         {"..", "version must not be `.` or `..`"},
                                         {"...", ""},
                                         {"1.0 beta", version_chars},
                                         {"1/0", version_chars}}) {
    EXPECT_EQ(failure(validate_plugin_version(c.value)), c.error) << c.value;
  }
  for (const Case& c : std::vector<Case>{{"  api.example-1.com  ", ""},
                                         {"   ", "network host must not be empty"},
                                         {" https://a.com ", "invalid network host `https://a.com`"},
                                         {"a.com/path", "invalid network host `a.com/path`"},
                                         {"*.a.com", "invalid network host `*.a.com`"},
                                         {"a.com:443", "invalid network host `a.com:443`"},
                                         {"user@a.com", "invalid network host `user@a.com`"}}) {
    EXPECT_EQ(failure(validate_plugin_network_host(c.value)), c.error) << c.value;
  }
}

TEST(PluginRules, PluginRelativePaths) {
  const std::filesystem::path root = "/plugins/writer";
  struct Case {
    std::optional<std::string> value;
    std::string error;
    std::optional<std::string> path;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, "", std::nullopt},
           {"   ", "", std::nullopt},
           {"./skills", "", "/plugins/writer/skills"},
           {"  ./skills  ", "", "/plugins/writer/skills"},
           {"./a//b/./c", "", "/plugins/writer/a/b/c"},
           {"skills", "skills path must start with `./`", std::nullopt},
           {"/abs", "skills path must start with `./`", std::nullopt},
           {"./", "skills path must not be `./`", std::nullopt},
           {"./a/../b", "skills path must not contain `..`", std::nullopt},
           {"./..", "skills path must not contain `..`", std::nullopt},
           {".//abs", "skills path must stay inside the plugin root", std::nullopt},
           {"././x", "skills path must stay inside the plugin root", std::nullopt},
       }) {
    auto resolved = resolve_plugin_relative_path(root, "skills", c.value);
    SCOPED_TRACE(c.value.value_or("<unset>"));
    if (!c.error.empty()) {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error(), c.error);
      continue;
    }
    ASSERT_TRUE(resolved) << resolved.error();
    if (c.path) EXPECT_EQ(resolved->value_or("").string(), *c.path);
    else EXPECT_FALSE(resolved->has_value());
  }
}

TEST(PluginRules, MeasuredTextsCountCharactersAfterCollapsingWhiteSpace) {
  EXPECT_EQ(collapsed_char_count(""), 0u);
  EXPECT_EQ(collapsed_char_count(" \n\u3000 "), 0u);
  EXPECT_EQ(collapsed_char_count("  a \n\n\t b  "), 3u);
  EXPECT_EQ(collapsed_char_count("书\u00a0\u2003稿"), 3u);

  EXPECT_TRUE(validate_home_text("t", repeated("书", 80), 80));
  EXPECT_EQ(failure(validate_home_text("t", repeated("书", 81), 80)), "t must be at most 80 chars");
  // A run of white space inside counts as one character; the ends count none.
  EXPECT_TRUE(validate_home_text("t", "  " + repeated("书", 39) + " \n\n " + repeated("书", 40) + "\n", 80));
  EXPECT_EQ(failure(validate_home_text("t", " \n\u3000", 80)), "t must not be empty");

  struct Case {
    Json value;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {nullptr, ""},
           {Json::array(), ""},
           {"Outline\n\nmy  book", ""},
           {Json::array({"a", "b", "c"}), ""},
           {Json::array({1, 2, 3, 4}), "interface.defaultPrompt supports at most 3 prompts"},
           {7, "interface.defaultPrompt must be a string or string array"},
           {Json::object(), "interface.defaultPrompt must be a string or string array"},
           {Json::array({"a", 1}), "interface.defaultPrompt entries must be strings"},
           {Json::array({"a", "   "}), "interface.defaultPrompt entries must not be empty"},
           {repeated("书", 128), ""},
           {repeated("书", 129), "interface.defaultPrompt entries must be at most 128 chars"},
       }) {
    EXPECT_EQ(failure(validate_default_prompt(c.value)), c.error) << c.value.dump();
  }
}

}  // namespace
}  // namespace zarvo
