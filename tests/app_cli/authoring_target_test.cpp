// The session's authoring state and its two commands over a recording chain:
// the target and base read from metadata, write-current's results and
// refusals, create-project's paths, kinds, binding and checkpoint, and write
// proposals for the long-form file tied to the session.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "helpers/text_basics.h"
#include "namespace_fixture.h"
#include "records/write_proposal_record.h"
#include "support/recording_sink.h"
#include "tools/app_cli/authoring_commands.h"
#include "tools/app_cli/authoring_target.h"
#include "tools/app_cli/manuscript_proposal.h"
#include "tools/app_cli/structured_actions.h"

namespace zarvo {
namespace {

class Authoring : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "manuscripts:read") return Json{{"content", current_file}};
    if (channel == "manuscripts:create-file") return create_answer;
    return RecordingNamespace::answer(channel, payload);
  }
  InteractiveToolContext ctx(std::optional<std::string> session = std::string("s1")) {
    return InteractiveToolContext{*state, runtime_mode, std::move(session), std::string("call-1")};
  }
  void session(const Json& metadata) { ASSERT_TRUE(testing::add_chat_session(*state, "s1", metadata)); }
  Json metadata_of(const std::string& id) {
    return with_store(*state,
                      [&](const AppStore& store) {
                        const ChatSessionRecord* s = find_chat_session(store, id);
                        return s && s->metadata ? *s->metadata : Json();
                      })
        .value();
  }
  std::vector<ManuscriptWriteProposalRecord> proposals() {
    return with_store(*state, [](const AppStore& store) { return store_list<ManuscriptWriteProposalRecord>(store); })
        .value();
  }
  std::string current_file;
  Json create_answer = Json{{"success", true}};
};

const Json kTarget{{"currentAuthoringProjectPath", "series/p1"},
                   {"currentAuthoringContentPath", "series/p1/content.md"}};

TEST_F(Authoring, TheBaseComesFromTheTargetThePackageOrTheIntent) {
  struct Case {
    const char* name;
    Json metadata;
    std::optional<std::string> folder;  // "-" for no base
    bool article;
  };
  auto with = [](Json base, Json more) {
    for (auto it = more.begin(); it != more.end(); ++it) base[it.key()] = it.value();
    return base;
  };
  const Case cases[] = {
      {"nothing", Json::object(), "-", false},
      {"blank content path", Json{{"currentAuthoringProjectPath", "p1"}, {"currentAuthoringContentPath", " "}}, "-",
       false},
      {"no folder", Json{{"currentAuthoringProjectPath", "p1"}, {"currentAuthoringContentPath", "p1/content.md"}}, "",
       false},
      {"folder", kTarget, "series", false},
      {"article kind", with(kTarget, {{"currentAuthoringProjectKind", " Article "}}), "series", true},
      {"longform kind", with(kTarget, {{"currentAuthoringProjectKind", "LongForm"}}), "series", true},
      {"richpost kind", with(kTarget, {{"currentAuthoringProjectKind", "richpost"}}), "series", false},
      {"long-form package", Json{{"associatedFilePath", "a/b.md"}, {"draftType", "article"}}, std::nullopt, true},
      {"package kind in capitals", Json{{"associatedFilePath", "a/b.md"}, {"draftType", "Article"}}, "-", false},
      {"creation intent", Json{{"intent", "manuscript_creation"}, {"contextType", "wander"}}, "wander", false},
      {"hinted intent",
       Json{{"taskHints",
             {{"intent", "manuscript_creation"}, {"saveSubdir", "wx"}, {"platform", "wechat_official_account"}}}},
       "wx", true},
      {"other intent", Json{{"intent", "chat"}, {"saveSubdir", "wx"}}, "-", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "b" + std::to_string(n++);
    ASSERT_TRUE(testing::add_chat_session(*state, id, c.metadata));
    auto base = current_authoring_base(ctx(id));
    if (c.folder == "-") {
      EXPECT_FALSE(base) << c.name;
      continue;
    }
    ASSERT_TRUE(base) << c.name;
    EXPECT_EQ(base->folder, c.folder) << c.name;
    EXPECT_EQ(base->article, c.article) << c.name;
  }
  EXPECT_FALSE(current_authoring_base(ctx(std::nullopt)));
}

TEST_F(Authoring, WriteCurrentSavesTheTargetsText) {
  InteractiveToolContext none = ctx();
  EXPECT_EQ(app_cli_write_current_manuscript(none, Json{{"content", "x"}}).error(),
            "manuscripts write-current requires an active authoring project");
  session(kTarget);
  const std::string rejection = app_cli_write_current_manuscript(ctx(), Json{{"content", " \n "}}).error();
  EXPECT_EQ(rejection,
            R"x({"action":"manuscripts.writeCurrent","error":{"code":"EMPTY_CONTENT_REJECTED","message":)x"
            R"x("manuscripts.writeCurrent requires non-empty content; use Write(path=\"manuscripts://current\", )x"
            R"x(content=\"完整正文\")","retryable":false},"ok":false,"tool":"workflow"})x");
  EXPECT_EQ(app_cli_write_current_manuscript(ctx(), Json{{"content", 5}}).error(), rejection);
  EXPECT_EQ(app_cli_write_current_manuscript(ctx(), Json("text")).error(), rejection);
  EXPECT_TRUE(sent.empty());

  auto r = app_cli_write_current_manuscript(ctx(), Json{{"content", "正文啊"}, {"path", "elsewhere"}, {"x", 1}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(sent, std::vector<std::string>{"manuscripts:save {\"content\":\"正文啊\",\"path\":\"series/p1\",\"x\":1}"});
  EXPECT_EQ(r.value(), (Json{{"projectPath", "series/p1"},
                             {"contentPath", "series/p1/content.md"},
                             {"savedBytes", 9},
                             {"result", {{"answer", "manuscripts:save"}}}}));
}

TEST_F(Authoring, CreateProjectBindsTheSessionAndSaysSo) {
  // Without a session: created, not bound.
  InteractiveToolContext lone = ctx(std::nullopt);
  auto r = app_cli_create_manuscript(lone, ParsedCliOptions{}, Json{{"title", "  Notes "}});
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string id = r.value()["projectId"];
  EXPECT_TRUE(id.starts_with("Notes-")) << id;
  EXPECT_EQ(r.value()["path"], id);
  EXPECT_EQ(r.value()["kind"], "post");
  EXPECT_EQ(r.value()["title"], "Notes");
  EXPECT_EQ(sent, std::vector<std::string>{"manuscripts:create-file {\"content\":\"\",\"kind\":\"post\",\"name\":\"" +
                                           id + "\",\"parentPath\":\"\",\"title\":\"Notes\"}"});

  // In a session authoring series/p1 as an article: beside it, an article,
  // bound, with its checkpoint.
  Json meta = kTarget;
  meta["currentAuthoringProjectKind"] = "article";
  session(meta);
  testing::ScopedRecordingSink sink;
  sent.clear();
  create_answer = Json{{"success", false}, {"path", "given/by/channel"}};
  ParsedCliOptions options;
  options.options["parent"] = "   ";
  r = app_cli_create_manuscript(ctx(), options, Json{{"title", "Ch 2"}});
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string project = "series/" + r.value()["projectId"].get<std::string>();
  EXPECT_EQ(r.value()["success"], false);
  EXPECT_EQ(r.value()["path"], "given/by/channel");
  EXPECT_EQ(r.value()["contentPath"], project + "/content.md");
  EXPECT_EQ(r.value()["kind"], "article");
  const Json bound = metadata_of("s1");
  EXPECT_EQ(bound["currentAuthoringProjectPath"], project);
  EXPECT_EQ(bound["currentAuthoringContentPath"], project + "/content.md");
  EXPECT_EQ(bound["currentAuthoringEntryPath"], project + "/content.md");
  EXPECT_EQ(bound["currentAuthoringProjectKind"], "article");
  EXPECT_EQ(bound["currentAuthoringTitle"], "Ch 2");
  bool checkpoint = false;
  for (const auto& event : sink->events())
    checkpoint = checkpoint || (event.payload_text.find("chat.authoring_target_bound") != std::string::npos &&
                                event.payload_text.find(project) != std::string::npos);
  EXPECT_TRUE(checkpoint);

  // Kinds by name; a parent of the model's own never leads out.
  sent.clear();
  create_answer = Json{{"success", true}};
  options.options["kind"] = "richpost";
  options.options["parent"] = "drafts\\x";
  r = app_cli_create_manuscript(ctx(), options, Json{{"title", "T"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["kind"], "post");
  EXPECT_TRUE(r.value()["projectPath"].get<std::string>().starts_with("drafts/x/T-"));
  struct Refusal {
    Json payload;
    std::string error;
  };
  const Refusal refusals[] = {
      {Json::object(), "manuscripts create-project requires --title"},
      {Json{{"title", "  "}}, "manuscripts create-project requires --title"},
      {Json{{"title", "x"}, {"parent", "../x"}}, "Path is outside manuscripts root"},
      {Json{{"title", "x"}, {"parentPath", "/etc"}}, "Path is outside manuscripts root"},
  };
  for (const Refusal& c : refusals) {
    sent.clear();
    auto refused = app_cli_create_manuscript(ctx(), ParsedCliOptions{}, c.payload);
    ASSERT_FALSE(refused.ok()) << c.payload.dump();
    EXPECT_EQ(refused.error(), c.error) << c.payload.dump();
    EXPECT_TRUE(sent.empty());
  }
  // A title made of dots and slashes stays one folder inside.
  sent.clear();
  r = app_cli_create_manuscript(ctx(std::nullopt), ParsedCliOptions{}, Json{{"title", "../x"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["projectPath"].get<std::string>().find(".."), std::string::npos);
}

TEST_F(Authoring, ABrokenLockLeavesTheTargetUnbound) {
  session(Json::object());
  state->store->mark_broken();
  auto r = app_cli_create_manuscript(ctx(), ParsedCliOptions{}, Json{{"title", "T"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "状态锁已损坏");
}

TEST_F(Authoring, BindingKeepsOtherMembersAndReplacesANonObject) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"keep", 1}}));
  ASSERT_TRUE(testing::add_chat_session(*state, "s2", Json("text")));
  for (const char* id : {"s1", "s2"})
    ASSERT_TRUE(
        bind_authoring_target(*state, id,
                              AuthoringTargetBinding{"p", "p/content.md", "p/content.md", AuthoringKind::Article, "T"})
            .ok());
  EXPECT_EQ(metadata_of("s1")["keep"], 1);
  EXPECT_EQ(metadata_of("s2").size(), 5u);
  EXPECT_TRUE(bind_authoring_target(*state, "missing", AuthoringTargetBinding{}).ok());
  auto target = current_authoring_target(*state, "s2");
  ASSERT_TRUE(target.ok() && target.value());
  EXPECT_EQ(target.value()->kind, AuthoringKind::Article);
}

TEST_F(Authoring, PathKinds) {
  EXPECT_EQ(path_authoring_kind("a\\b\\"), AuthoringKind::Post);
  EXPECT_EQ(path_authoring_kind("a.d/b"), AuthoringKind::Post);
  EXPECT_EQ(path_authoring_kind("a/b.md"), std::nullopt);
}

const Json kLongform{{"associatedFilePath", "book/ch1.md"},
                     {"draftType", "longform"},
                     {"associatedPackageTitle", "Book"}};

TEST_F(Authoring, WritesToTheTiedLongformFileBecomeProposals) {
  session(kLongform);
  struct Case {
    const char* name;
    std::string current;
    std::string content;
    std::optional<std::string> proposed;  // none: unchanged
  };
  const Case cases[] = {
      {"plain", "old", "new", "new"},
      {"front matter kept", "---\ntitle: A\n---\nold", "new", "---\ntitle: A\n---\n\nnew"},
      {"own front matter dropped", "---\ntitle: A\n---\nold", "---\ntitle: B\n---\nnew", "---\ntitle: A\n---\n\nnew"},
      {"own front matter, none in the file", "old", "---\ntitle: B\n---\nnew", "new"},
      {"empty body", "---\ntitle: A\n---\nold", "\n\n", "---\ntitle: A\n---\n"},
      {"CR LF equals LF", "a\nb", "a\r\nb", std::nullopt},
      {"a CR LF file never equals", "a\r\nb", "a\r\nb", "a\nb"},
      {"trailing line feed proposes", "same\n", "same\n", "same\n"},
  };
  for (const Case& c : cases) {
    current_file = c.current;
    sent.clear();
    auto r = propose_manuscript_write(ctx(), "book\\.\\ch1.md", c.content, Json{{"m", 1}});
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    ASSERT_TRUE(r.value()) << c.name;
    EXPECT_EQ(sent, std::vector<std::string>{"manuscripts:read \"book/ch1.md\""}) << c.name;
    const Json& answer = *r.value();
    if (!c.proposed) {
      EXPECT_EQ(answer, (Json{{"success", true},
                              {"proposalCreated", false},
                              {"unchanged", true},
                              {"filePath", "book/ch1.md"},
                              {"message", "AI 返回的稿件与当前内容一致，没有生成新的改稿提案。"}}))
          << c.name;
      continue;
    }
    EXPECT_EQ(answer["proposalCreated"], true) << c.name;
    EXPECT_EQ(answer["requiresReview"], true) << c.name;
    EXPECT_EQ(answer["message"], "已生成待审改稿提案。请在稿件编辑器里查看 diff，并手动接受或拒绝。");
    EXPECT_EQ(answer["proposal"]["proposedContent"], *c.proposed) << c.name;
    EXPECT_EQ(answer["proposal"]["baseContent"], trim_text(c.current)) << c.name;
    EXPECT_EQ(answer["proposal"]["filePath"], "book/ch1.md");
    EXPECT_EQ(answer["proposal"]["sessionId"], "s1");
    EXPECT_EQ(answer["proposal"]["toolCallId"], "call-1");
    EXPECT_EQ(answer["proposal"]["draftType"], "longform");
    EXPECT_EQ(answer["proposal"]["title"], "Book");
    EXPECT_EQ(answer["proposal"]["metadata"], (Json{{"m", 1}}));
    EXPECT_TRUE(answer["proposal"]["id"].get<std::string>().starts_with("manuscript-proposal-"));
    EXPECT_EQ(answer["proposal"]["createdAt"], answer["proposal"]["updatedAt"]);
  }
  // Two in a row: only the second stays, and the file was never saved.
  ASSERT_EQ(proposals().size(), 1u);
  EXPECT_EQ(proposals()[0].proposed_content, "same\n");
  // Other files and other letter case write as usual.
  EXPECT_FALSE(propose_manuscript_write(ctx(), "book/CH1.md", "x", std::nullopt).value());
  EXPECT_FALSE(propose_manuscript_write(ctx(std::nullopt), "book/ch1.md", "x", std::nullopt).value());
}

TEST_F(Authoring, SavesOfTheTiedFileGoThroughTheProposal) {
  Json meta = kLongform;
  for (auto it = kTarget.begin(); it != kTarget.end(); ++it) meta[it.key()] = it.value();
  meta["associatedFilePath"] = "series/p1";
  session(meta);
  current_file = "old";
  testing::ScopedRecordingSink sink;
  auto r = run("manuscripts write-current", Json{{"content", "new"}}, "s1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["proposalCreated"], true);
  EXPECT_EQ(sent, std::vector<std::string>{"manuscripts:read \"series/p1\""});
  EXPECT_FALSE(sink->named("manuscripts:write-proposal").empty());
}

TEST_F(Authoring, ABrokenLockInTheProposalLookupNeverFallsThroughToTheWrite) {
  session(kLongform);
  state->store->mark_broken();
  auto r = propose_manuscript_write(ctx(), "book/ch1.md", "new", std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "状态锁已损坏");
  auto saved = run("manuscripts write book/ch1.md", Json{{"content", "new"}}, "s1");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "状态锁已损坏");
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace zarvo
