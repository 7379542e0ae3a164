// The text command language: the option grammar, the word splitter (and
// where it parts from the legacy forms' splitter), the usage lines against
// their golden file, and the namespace choice.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/operate_app_cli.h"
#include "tools/compat/command_words.h"

namespace zarvo {
namespace {

using Words = std::vector<std::string>;

TEST(CliOptions, WordsBecomeTypedOptionsAndPositionals) {
  struct Case {
    Words words;
    Json options;
    Words positional;
  };
  const Case cases[] = {
      {{"--limit", "5"}, {{"limit", 5}}, {}},
      {{"--limit=5"}, {{"limit", 5}}, {}},
      {{"--limit", "5.0"}, {{"limit", 5.0}}, {}},
      {{"--a", "--b"}, {{"a", true}, {"b", true}}, {}},
      {{"--a", "-1"}, {{"a", -1}}, {}},
      {{"--k", "-"}, {{"k", "-"}}, {}},
      {{"-", "-x"}, Json::object(), {"-", "-x"}},
      {{"--x=a=b", "--=v", "--k="}, {{"x", "a=b"}, {"", "v"}, {"k", ""}}, {}},
      {{"--k", "1", "--k", "2"}, {{"k", 2}}, {}},
      {{"--flag", "TRUE", "--other", "yes", "--f", "False"}, {{"flag", true}, {"other", "yes"}, {"f", false}}, {}},
      {{"--n", "9223372036854775807"}, {{"n", INT64_C(9223372036854775807)}}, {}},
      {{"--n", "-9223372036854775808"}, {{"n", INT64_MIN}}, {}},
      {{"--n", "+007", "--e", "2e3", "--h", ".5", "--i", "inf"},
       {{"n", 7}, {"e", 2000.0}, {"h", 0.5}, {"i", "inf"}},
       {}},
      {{"--q", "  tea time "}, {{"q", "tea time"}}, {}},
      {{" pos1 ", "--k", "v", "pos2"}, {{"k", "v"}}, {" pos1 ", "pos2"}},
      {{"--session-id", "s1"}, {{"session-id", "s1"}}, {}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_cli_options(c.words);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    Json options = Json::object();
    for (const auto& [name, value] : parsed.value().options) options[name] = value;
    EXPECT_EQ(options, c.options) << Json(c.words).dump();
    EXPECT_EQ(parsed.value().positional, c.positional) << Json(c.words).dump();
  }
  const Json big = parse_cli_option_value("9223372036854775808");
  ASSERT_TRUE(big.is_number_float());
  EXPECT_EQ(big.get<double>(), 9223372036854775808.0);
}

TEST(CliOptions, ALoneDoubleDashAnywhereFailsFirst) {
  for (const Words& words : {Words{"--"}, Words{"--limit", "5", "--"}, Words{"a", "--", "--b"}}) {
    auto parsed = parse_cli_options(words);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "invalid empty option");
  }
}

TEST(AppCliWords, QuotesAndBackslashesJoin) {
  struct Case {
    const char* text;
    Words words;
  };
  const Case cases[] = {
      {"  spaces get 'my space' ", {"spaces", "get", "my space"}},
      {"spaces get my\\ space", {"spaces", "get", "my space"}},
      {"spaces create \"New brand", {"spaces", "create", "New brand"}},
      {"a \"\" b", {"a", "b"}},
      {"a\"b\"c 'x\"y'", {"abc", "x\"y"}},
      {"\"a\\\"b\\\\c\\d\"", {"a\"b\\c\\d"}},
      {"end\\", {"end\\"}},
      {"\"open\\", {"open\\"}},
      {"a\u3000b\u00a0c", {"a", "b", "c"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_app_cli_words(c.text), c.words) << c.text;
}

TEST(AppCliWords, PartsFromTheLegacySplitterOnCommentsAndOpenQuotes) {
  // "#" is an ordinary character here, a comment for the legacy forms.
  EXPECT_EQ(split_app_cli_words("memory search #tag"), (Words{"memory", "search", "#tag"}));
  EXPECT_EQ(split_command_words("memory search #tag"), (Words{"memory", "search"}));
  // An open quote keeps the rest in one word here; the legacy forms split it
  // on white space with the quote kept.
  EXPECT_EQ(split_app_cli_words("spaces create \"New brand"), (Words{"spaces", "create", "New brand"}));
  EXPECT_EQ(split_command_words("spaces create \"New brand"), (Words{"spaces", "create", "\"New", "brand"}));
}

TEST(AppCliHelp, EveryNamespacesLinesMatchTheGoldenFile) {
  std::ifstream in(ZARVO_SOURCE_DIR "/tests/app_cli/help_golden.txt");
  ASSERT_TRUE(in.good());
  std::string line, name;
  std::map<std::string, Json> expected;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) {
      name = line.substr(3);
      expected[name] = Json::array();
    } else {
      expected[name].push_back(line);
    }
  }
  ASSERT_EQ(expected["root"].size(), 19u);
  ASSERT_EQ(expected["subjects"], expected["assets"]);
  for (const auto& [asked, lines] : expected)
    EXPECT_EQ(app_cli_help(asked), (Json{{"commands", lines}, {"namespace", asked}, {"success", true}})) << asked;
  EXPECT_EQ(app_cli_help(std::nullopt), app_cli_help("root"));
  EXPECT_EQ(app_cli_help("Spaces")["commands"], Json::array({"help"}));
}

class Domain : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  Result<Json> run(const std::string& command) {
    InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
    return dispatch_app_cli_domain(ctx, command, Json::object());
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(Domain, HelpAndUnknownNamespaces) {
  for (const char* command : {"", "   ", "help", "help root"}) {
    auto r = run(command);
    ASSERT_TRUE(r.ok()) << command;
    EXPECT_EQ(r.value()["namespace"], "root");
    EXPECT_EQ(r.value()["commands"].size(), 19u);
  }
  auto spaces = run("help spaces and more");
  ASSERT_TRUE(spaces.ok());
  EXPECT_EQ(spaces.value(), app_cli_help("spaces"));
  auto other = run("help nothing");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other.value()["commands"], Json::array({"help"}));
  auto unknown = run("Spaces list");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unsupported app_cli command namespace: Spaces");
}

TEST_F(Domain, NamespaceWordsChooseTheirHandler) {
  EXPECT_EQ(app_cli_namespace_of("assets"), "subjects");
  EXPECT_EQ(app_cli_namespace_of("cli-runtime"), "cli_runtime");
  EXPECT_EQ(app_cli_namespace_of("session_resources"), "session-resources");
  EXPECT_EQ(app_cli_namespace_of("Memory"), std::nullopt);
}

TEST_F(Domain, TheCommandFormAnswersInTheEnvelopeWithCompat) {
  InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
  auto r = operate_app_cli(ctx, Json{{"command", " help knowledge "}, {"__compat", {{"legacyToolName", "Bash"}}}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["action"], "app_cli.command");
  EXPECT_EQ(r.value()["compat"], (Json{{"legacyToolName", "Bash"}}));
  EXPECT_EQ(r.value()["data"], app_cli_help("knowledge"));
  EXPECT_EQ(r.value()["ok"], true);
  EXPECT_EQ(r.value()["tool"], "workflow");
}

}  // namespace
}  // namespace zarvo
