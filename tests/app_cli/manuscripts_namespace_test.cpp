// The manuscripts namespace over a recording chain: what each verb sends,
// the paths it refuses (absolute, "..", a link out), where a relative path
// lands under the session's authoring base, and the guarded save (the save
// rules of the session's skills, then the write proposal, then the save).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "namespace_fixture.h"
#include "support/save_rules_skill.h"
#include "records/skill_records.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/manuscripts_namespace.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class Manuscripts : public testing::RecordingNamespace {
 protected:
  void SetUp() override {
    RecordingNamespace::SetUp();
    root = resolve_manuscript_path(*state, "").value();
  }
  Result<Json> in_session(const std::string& command, const Json& payload = nullptr) {
    return run(command, payload, "s1");
  }
  void bind(const std::string& project, const std::string& kind = "post") {
    ASSERT_TRUE(testing::add_chat_session(*state, "s1",
                                          Json{{"currentAuthoringProjectPath", project},
                                               {"currentAuthoringContentPath", project + "/content.md"},
                                               {"currentAuthoringProjectKind", kind},
                                               {"activeSkills", {"lint"}}}));
  }
  // The user skill "lint" with these save rules, in the store.
  void add_lint_skill(const std::string& rules) {
    SkillRecord skill = testing::write_save_rules_skill("lint", rules);
    ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                  store_list<SkillRecord>(store).push_back(skill);
                  return true;
                }).ok());
  }
  fs::path root;
};

TEST_F(Manuscripts, VerbsSendTheirChannels) {
  const testing::SendCase cases[] = {
      {"manuscripts list", nullptr, "manuscripts:list {}"},
      {"manuscripts layout get", nullptr, "manuscripts:get-layout {}"},
      {"manuscripts layout save", nullptr, "manuscripts:save-layout null"},
      {"manuscripts layout save --x 1", Json{{"a", 1}}, "manuscripts:save-layout {\"a\":1}"},
      {"manuscripts read notes/a.md", nullptr, "manuscripts:read \"notes/a.md\""},
      {"manuscripts read --path notes/a.md", nullptr, "manuscripts:read \"notes/a.md\""},
      {"manuscripts read other.md --path notes/a.md", nullptr, "manuscripts:read \"notes/a.md\""},
      {"manuscripts read 'a\\b.md'", nullptr, "manuscripts:read \"a\\\\b.md\""},
      {"manuscripts read --path", nullptr, "manuscripts:read \"true\""},
      {"manuscripts delete --path old", nullptr, "manuscripts:delete \"old\""},
      {"manuscripts write 'a\\b.md'", nullptr, "manuscripts:save {\"content\":\"\",\"path\":\"a/b.md\"}"},
      {"manuscripts write --path n --content x --tag t", Json{{"content", "y"}},
       "manuscripts:save {\"content\":\"y\",\"path\":\"n.md\",\"tag\":\"t\"}"},
      {"manuscripts save n.md", Json{{"path", "elsewhere.md"}, {"content", "z"}},
       "manuscripts:save {\"content\":\"z\",\"path\":\"n.md\"}"},
      {"manuscripts create a/b/c", Json{{"content", "t"}, {"extra", 1}},
       "manuscripts:create-file {\"content\":\"t\",\"name\":\"c.md\",\"parentPath\":\"a/b\",\"title\":null}"},
      {"manuscripts create x --title T --content c", nullptr,
       "manuscripts:create-file {\"content\":\"c\",\"name\":\"x.md\",\"parentPath\":\"\",\"title\":\"T\"}"},
  };
  expect_sends(cases);
  for (const char* command : {"manuscripts", "manuscripts layout"}) {
    sent.clear();
    EXPECT_EQ(run(command).value(), app_cli_help("manuscripts")) << command;
    EXPECT_TRUE(sent.empty());
  }
}

TEST_F(Manuscripts, RefusalsComeBeforeAnyChannel) {
  fs::create_directories(env.home() / "outside");
  testing::write_file(env.home() / "outside" / "secret.md", "secret");
  fs::create_symlink(env.home() / "outside", root / "link");
  const std::string outside = "Path is outside manuscripts root";
  const testing::RefusalCase cases[] = {
      {"manuscripts layout delete", nullptr, "unsupported manuscripts layout action: delete"},
      {"manuscripts theme apply", nullptr, "unsupported manuscripts action: theme"},
      {"manuscripts previews", nullptr, "unsupported manuscripts action: previews"},
      {"manuscripts read", nullptr, "manuscripts read requires --path"},
      {"manuscripts write", Json{{"content", "x"}}, "manuscripts write requires --path"},
      {"manuscripts save", nullptr, "manuscripts write requires --path"},
      {"manuscripts create", nullptr, "manuscripts create requires --path"},
      {"manuscripts delete", nullptr, "manuscripts delete requires --path"},
      {"manuscripts read --", nullptr, "invalid empty option"},
      {"manuscripts read /etc/passwd", nullptr, outside},
      {"manuscripts read ../x.md", nullptr, outside},
      {"manuscripts read 'a\\..\\..\\x.md'", nullptr, outside},
      {"manuscripts read link/secret.md", nullptr, outside},
      {"manuscripts delete ../../x", nullptr, outside},
      {"manuscripts write /tmp/x.md", Json{{"content", "x"}}, outside},
      {"manuscripts write ../x", Json{{"content", "x"}}, outside},
      {"manuscripts write link/secret.md", Json{{"content", "x"}}, outside},
      {"manuscripts create ../x", nullptr, outside},
      {"manuscripts create /abs/y", nullptr, outside},
  };
  for (const testing::RefusalCase& c : cases) {
    sent.clear();
    auto r = run(c.command, c.payload);
    ASSERT_FALSE(r.ok()) << c.command;
    EXPECT_EQ(r.error(), c.error) << c.command;
    EXPECT_TRUE(sent.empty()) << c.command;
  }
  EXPECT_EQ(testing::read_file(env.home() / "outside" / "secret.md"), "secret");
}

TEST_F(Manuscripts, WritesLandUnderTheAuthoringBase) {
  bind("projects/p1");
  fs::create_directories(root / "projects");
  testing::write_file(root / "projects" / "ch3.md", "three");
  ASSERT_EQ(mkfifo((root / "projects" / "pipe.md").c_str(), 0600), 0);
  InteractiveToolContext ctx{*state, runtime_mode, std::string("s1"), std::nullopt};
  InteractiveToolContext none{*state, runtime_mode, std::nullopt, std::nullopt};
  struct Case {
    const InteractiveToolContext* ctx;
    std::string path;
    std::string target;
  };
  const Case cases[] = {
      {&none, "a/b", "a/b.md"},
      {&none, "a\\b.md", "a/b.md"},
      {&none, "  ", "  "},
      {&ctx, "ch2.md", "projects/ch2"},           // no such file: a package folder
      {&ctx, "projects/ch2.md", "projects/ch2"},  // not joined twice
      {&ctx, "ch2.md.md", "projects/ch2"},
      {&ctx, "ch3.md", "projects/ch3.md"},    // the file is there
      {&ctx, "pipe.md", "projects/pipe.md"},  // looked at, never opened
      {&ctx, "notes", "projects/notes"},
      {&ctx, "projects", "projects"},
      {&ctx, "../../x.md", "projects/../../x"},  // the verbs refuse it
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_manuscript_target_path(*c.ctx, c.path), c.target) << c.path;

  sent.clear();
  ASSERT_TRUE(in_session("manuscripts write ch2.md", Json{{"content", "x"}}).ok());
  EXPECT_EQ(sent, std::vector<std::string>{"manuscripts:save {\"content\":\"x\",\"path\":\"projects/ch2\"}"});
  // Under the base too: no absolute path, nothing that leads out.
  for (const char* command :
       {"manuscripts write ../../x.md", "manuscripts write /tmp/x.md", "manuscripts create /tmp/x"}) {
    sent.clear();
    EXPECT_EQ(in_session(command, Json{{"content", "x"}}).error(), "Path is outside manuscripts root") << command;
    EXPECT_TRUE(sent.empty()) << command;
  }
}

TEST_F(Manuscripts, SaveRulesRefuseBeforeAnyChannel) {
  add_lint_skill(R"({"rules":[{"ruleType":"contains-any","message":"no banned word","values":["禁词"]},)"
                 R"({"ruleType":"line-equals-any","message":"no blank line","values":[" "]}]})");
  bind("projects/p1");
  const std::string refusal = "保存前校验未通过：lint: no banned word。请先修正文案后再保存。";
  struct Case {
    std::string command;
    std::string content;
    std::string error;  // empty: saved
  };
  const Case cases[] = {
      {"manuscripts write ch2.md", "有禁词", refusal},
      {"manuscripts save ch2", "有禁词", refusal},
      {"manuscripts write-current", "有禁词", refusal},
      // A target naming a file has no known kind: no rule runs.
      {"manuscripts write --path x.txt", "有禁词", ""},
      {"manuscripts write ch2.md", "clean", ""},
      // A text ending in a line feed has no empty last line for the blank
      // value to match.
      {"manuscripts write ch2.md", "line one\nline two\n", ""},
      {"manuscripts write ch2.md", "line one\n\nline two",
       "保存前校验未通过：lint: no blank line。请先修正文案后再保存。"},
  };
  for (const Case& c : cases) {
    sent.clear();
    auto r = in_session(c.command, Json{{"content", c.content}});
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.command << " " << c.content << ": " << r.error();
      EXPECT_EQ(sent.size(), 1u) << c.command;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.command << " " << c.content;
    EXPECT_EQ(r.error(), c.error) << c.command;
    EXPECT_TRUE(sent.empty()) << c.command;
  }
}

TEST_F(Manuscripts, ARulesFileOverTheLimitRefusesTheSave) {
  add_lint_skill("{\"rules\":[]}" + std::string(1024 * 1024, ' '));
  bind("p1");
  auto r = in_session("manuscripts write-current", Json{{"content", "text"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "技能 lint 的 host-save-validators.json 无法解析：file is larger than 1 MiB");
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace zarvo
