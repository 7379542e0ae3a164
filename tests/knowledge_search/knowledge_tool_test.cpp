// The knowledge tool on real folders: the scope table, paths and patterns,
// Glob's order and counts, the line search, Read's window, Attach's checks,
// and the confinement of links, link cycles and named pipes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "agent/llm_input_attachments.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "knowledge/document_source_store.h"
#include "records/advisor_record.h"
#include "records/collab_records.h"
#include "records/document_source_record.h"
#include "session/session_attachment_paths.h"
#include "support/document_sources.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/knowledge_search/knowledge_paths.h"
#include "tools/knowledge_search/knowledge_scope.h"
#include "tools/knowledge_search/knowledge_tool.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

constexpr std::string_view kNoScope =
    "knowledge tool requires advisorId, memberId/sourceId, or a session bound to one advisor/member";

class KnowledgeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    auto r = workspace_root(*state);
    ASSERT_TRUE(r.ok()) << r.error();
    knowledge = r.value() / "knowledge";
    fs::create_directories(knowledge);
    source_root = env.root() / "docs";
    fs::create_directories(source_root);
    ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                  AdvisorRecord advisor;
                  advisor.id = "adv1";
                  advisor.name = "Ada";
                  advisor.knowledge_language = "en";
                  advisor.detected_knowledge_language = "zh";
                  advisor.language_detection_status = "done";
                  store_list<AdvisorRecord>(store).push_back(advisor);
                  AdvisorRecord unsafe;
                  unsafe.id = "../adv1";
                  unsafe.name = "Unsafe";
                  store_list<AdvisorRecord>(store).push_back(unsafe);
                  DocumentKnowledgeSourceRecord source;
                  source.id = "src1";
                  source.name = "Docs";
                  source.root_path = source_root.string() + "//";
                  store_list<DocumentKnowledgeSourceRecord>(store).push_back(source);
                  DocumentKnowledgeSourceRecord gone;
                  gone.id = "gone";
                  gone.name = "Gone";
                  gone.root_path = (env.root() / "missing").string();
                  store_list<DocumentKnowledgeSourceRecord>(store).push_back(gone);
                  CollabMemberRecord by_role;
                  by_role.id = "m1";
                  by_role.display_name = "Member One";
                  by_role.role_id = "adv1";
                  by_role.conversation_id = "conv-1";
                  store_list<CollabMemberRecord>(store).push_back(by_role);
                  CollabMemberRecord by_source;
                  by_source.id = "m2";
                  by_source.display_name = "Member Two";
                  by_source.metadata = Json{{"knowledgeSourceId", "advisor:adv1"}};
                  store_list<CollabMemberRecord>(store).push_back(by_source);
                  CollabMemberRecord unbound;
                  unbound.id = "m3";
                  unbound.display_name = "Nobody";
                  store_list<CollabMemberRecord>(store).push_back(unbound);
                  return true;
                }).ok());
    ASSERT_TRUE(testing::add_chat_session(*state, "s-advisor", Json{{"advisorIds", Json::array({"adv1"})}}));
    ASSERT_TRUE(testing::add_chat_session(*state, "s-two", Json{{"advisorIds", Json::array({"adv1", "adv2"})}}));
    ASSERT_TRUE(testing::add_chat_session(*state, "s-discussion", Json{{"contextType", "advisor-discussion"}}));
    ASSERT_TRUE(testing::add_chat_session(*state, "conv-1", std::nullopt));
  }

  // The registry's entry of "src1", sealed as the app seals a folder it
  // registers (the registry lies among the workspace's knowledge files, so
  // only the tests of the source write it).
  void seal_src1() { testing::write_sealed_registry(knowledge, {{"src1", source_root}}); }
  Result<KnowledgeScope> scope(const Json& input, std::optional<std::string> session = std::nullopt) {
    return resolve_knowledge_scope(*state, session, input);
  }
  std::string error_of(Result<Json> r) { return r.ok() ? "ok: " + r.value().dump() : r.error(); }

  TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path knowledge;
  fs::path source_root;
};

TEST_F(KnowledgeTool, ScopeTable) {
  // "gone" is the person's own pick whose folder has since gone: sealed, so
  // it is said to be gone.
  testing::write_sealed_registry(knowledge, {{"src1", source_root}, {"gone", env.root() / "missing"}});
  struct Case {
    Json input;
    std::optional<std::string> session;
    std::string expected;  // kind:source id:member id, or an error text
  };
  const Case cases[] = {
      {{{"advisorId", "  adv1 "}}, std::nullopt, "advisor:advisor:adv1:"},
      {{{"advisorId", 7}, {"path", "x"}}, std::nullopt, "workspace::"},
      {{{"advisorId", "adv1"}, {"memberId", "nope"}}, std::nullopt, "advisor:advisor:adv1:"},
      {{{"memberId", "nope"}}, "s-advisor", "collaboration member not found: nope"},
      {{{"memberId", "m1"}, {"sourceId", "src1"}}, std::nullopt, "advisor:advisor:adv1:m1"},
      {{{"collabMemberId", "m2"}}, std::nullopt, "advisor:advisor:adv1:m2"},
      {{{"memberId", "m3"}},
       std::nullopt,
       "collaboration member m3 is not bound to a knowledge source; set metadata.advisorId or metadata.sourceId"},
      {Json::object(), "conv-1", "advisor:advisor:adv1:m1"},
      {Json::object(), "s-advisor", "advisor:advisor:adv1:"},
      {Json::object(), "s-two", std::string(kNoScope)},
      {{{"sourceId", "src1"}}, "s-discussion", "document-source:src1:"},
      {{{"rootPath", source_root.string() + "/"}}, std::nullopt, "document-source:src1:"},
      {{{"rootPath", source_root.string() + "\\"}}, std::nullopt, "registered document source not found"},
      {{{"sourceId", "gone"}},
       std::nullopt,
       "document source root does not exist: " + (env.root() / "missing").string()},
      {{{"sourceId", "zzz"}}, std::nullopt, "registered document source not found"},
      {{{"path", " notes "}}, std::nullopt, "workspace::"},
      {{{"path", "  "}}, std::nullopt, std::string(kNoScope)},
      {{{"advisorId", "../adv1"}}, std::nullopt, "advisor not found: ../adv1"},
      {{{"advisorId", "ghost"}}, std::nullopt, "advisor not found: ghost"},
  };
  for (const Case& c : cases) {
    auto r = scope(c.input, c.session);
    std::string got = r.ok() ? std::string(knowledge_scope_kind_name(r->kind)) + ":" + r->source_id.value_or("") + ":" +
                                   r->member_id.value_or("")
                             : r.error();
    EXPECT_EQ(got, c.expected) << c.input.dump() << " session " << c.session.value_or("-");
  }
  auto advisor = scope({{"advisorId", "adv1"}});
  ASSERT_TRUE(advisor.ok());
  EXPECT_EQ(advisor->language, "zh");
  EXPECT_TRUE(fs::is_directory(advisor->root));
  Json summary = Json::object();
  add_scope_summary(summary, *advisor);
  EXPECT_EQ(summary["advisorName"], "Ada");
  EXPECT_EQ(summary["memberId"], nullptr);
  EXPECT_EQ(summary.size(), 10u);
}

TEST_F(KnowledgeTool, PathsAndPatterns) {
  using K = KnowledgeScopeKind;
  EXPECT_EQ(normalize_knowledge_path(K::Advisor, " notes\\2024\\a.md "), "notes/2024/a.md");
  EXPECT_EQ(normalize_knowledge_path(K::Workspace, "knowledge/notes/a.md"), "notes/a.md");
  EXPECT_EQ(normalize_knowledge_path(K::Workspace, "/notes/a.md/"), "notes/a.md");
  EXPECT_EQ(normalize_knowledge_path(K::Workspace, "knowledge"), "");
  EXPECT_EQ(normalize_knowledge_path(K::Workspace, "knowledge/"), "");
  EXPECT_EQ(normalize_knowledge_path(K::Advisor, "knowledge/notes/a.md"), "knowledge/notes/a.md");
  const fs::path root = "/r";
  EXPECT_EQ(resolve_knowledge_path(root, "a/./b").value(), fs::path("/r/a/b"));
  for (std::string_view bad : {"/x", "C:/x", "c:x", "\\\\share\\x"})
    EXPECT_EQ(resolve_knowledge_path(root, bad).error(), "absolute paths are not allowed") << bad;
  EXPECT_EQ(resolve_knowledge_path(root, "a/../b").error(), "parent directory traversal is not allowed");
  // On this system "\" is a name character, not a separator.
  EXPECT_EQ(resolve_knowledge_path(root, "a\\b").value(), fs::path("/r/a\\b"));
  EXPECT_TRUE(same_source_root_path("/a//b/", "/a/b"));
  EXPECT_FALSE(same_source_root_path("/a/B", "/a/b"));
  EXPECT_FALSE(same_source_root_path("a/b", "/a/b"));

  EXPECT_TRUE(is_text_like_extension("x/A.MD"));
  EXPECT_FALSE(is_text_like_extension("a.mdx"));
  EXPECT_FALSE(is_text_like_extension("a.jsonl"));
  EXPECT_FALSE(is_text_like_extension("README"));
  for (std::string_view bad : {"a**", "**b", "***", "[ab"})
    EXPECT_TRUE(
        compile_knowledge_pattern(bad).error().starts_with("invalid glob pattern: Pattern syntax error near "
                                                           "position "))
        << bad;
  auto star = compile_knowledge_pattern("*.md");
  EXPECT_TRUE(star->matches("sub/dir/a.md"));
  EXPECT_TRUE(compile_knowledge_pattern("NOTES/*.MD")->matches("notes/a.md"));

  put(knowledge / "sub" / "a.md", "x");
  KnowledgeScope ws;
  ws.root = knowledge;
  EXPECT_EQ(knowledge_search_pattern(ws, {{"path", "sub/"}}).value(), "sub/**/*");
  EXPECT_EQ(knowledge_search_pattern(ws, {{"path", "knowledge"}}).value(), "**/*");
  EXPECT_EQ(knowledge_search_pattern(ws, {{"path", "sub/a.md"}}).value(), "sub/a.md");
  EXPECT_EQ(knowledge_search_pattern(ws, {{"path", "nope"}}).error(), "knowledge path does not exist: nope");
  EXPECT_EQ(knowledge_search_pattern(ws, Json::object()).value(), "**/*");
}

TEST_F(KnowledgeTool, GlobListsByBytesAndCountsBeforeTheCut) {
  for (std::string name : {"B.md", "a.md", "C.md", "sub/d.md", "sub/e.txt"}) put(knowledge / name, "x");
  auto all = knowledge_glob(*state, std::nullopt, {{"pattern", "*.md"}});
  ASSERT_TRUE(all.ok()) << all.error();
  std::vector<std::string> paths;
  for (const Json& f : all.value()["files"]) paths.push_back(f["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"B.md", "C.md", "a.md", "sub/d.md"}));
  EXPECT_EQ(all.value()["searchMode"], "filesystem-fallback");
  EXPECT_EQ(all.value()["scopeKind"], "workspace");
  EXPECT_EQ(all.value()["files"][0]["extension"], "md");
  EXPECT_EQ(all.value()["files"][0]["sizeBytes"], 1);

  struct Case {
    Json limit;
    size_t listed;
  };
  for (const Case& c : {Case{"2", 2}, Case{0, 0}, Case{-1, 4}, Case{2.5, 4}, Case{"-1", 4}, Case{500, 4}}) {
    auto r = knowledge_glob(*state, std::nullopt, {{"pattern", "**/*.md"}, {"limit", c.limit}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value()["files"].size(), c.listed) << c.limit.dump();
    EXPECT_EQ(r.value()["totalMatches"], 4) << c.limit.dump();
  }
  auto folder = knowledge_glob(*state, std::nullopt, {{"path", "sub"}, {"pattern", "*.zzz"}});
  EXPECT_EQ(folder.value()["pattern"], "sub/**/*");
  EXPECT_EQ(folder.value()["totalMatches"], 2);
  auto whole = knowledge_glob(*state, std::nullopt, {{"path", "knowledge/"}});
  EXPECT_EQ(whole.value()["totalMatches"], 5);
  EXPECT_EQ(error_of(knowledge_glob(*state, std::nullopt, {{"pattern", "**a"}})).substr(0, 22),
            "invalid glob pattern: ");
  EXPECT_EQ(error_of(knowledge_glob(*state, std::nullopt, {{"path", "../x"}})),
            "parent directory traversal is not allowed");
}

TEST_F(KnowledgeTool, LineSearch) {
  put(knowledge / "a.md", "  First Line  \r\nsecond ΣΑΣ line\nthird line");
  put(knowledge / "b.txt", "nothing\nline again\n");
  put(knowledge / "bad.md", std::string("line \xff\xfe here\n"));
  put(knowledge / "c.pdf", "line in a pdf\n");
  auto r = knowledge_search(*state, std::nullopt, {{"path", "knowledge"}, {"query", " LINE "}, {"snippetChars", 5}});
  ASSERT_TRUE(r.ok()) << r.error();
  const Json& hits = r.value()["hits"];
  ASSERT_EQ(hits.size(), 4u) << hits.dump();
  EXPECT_EQ(hits[0]["snippet"], "First");
  EXPECT_EQ(hits[0]["lineNumber"], 1);
  EXPECT_EQ(hits[0]["documentId"], ":a.md");
  EXPECT_EQ(hits[0]["blockId"], nullptr);
  EXPECT_EQ(hits[1]["lineNumber"], 2);
  EXPECT_EQ(hits[3]["path"], "b.txt");
  EXPECT_EQ(hits[3]["lineNumber"], 2);
  EXPECT_EQ(r.value()["query"], "LINE");
  EXPECT_EQ(r.value()["totalMatches"], 4);
  EXPECT_FALSE(r.value().contains("queryPlan"));

  auto sigma = knowledge_search(*state, std::nullopt, {{"path", "a.md"}, {"query", "σας"}});
  ASSERT_TRUE(sigma.ok());
  EXPECT_EQ(sigma.value()["totalMatches"], 1);
  auto trimmed = knowledge_search(*state, std::nullopt, {{"path", "a.md"}, {"query", "first"}});
  EXPECT_EQ(trimmed.value()["hits"][0]["snippet"], "First Line");
  auto limited = knowledge_search(*state, std::nullopt, {{"path", "knowledge"}, {"query", "line"}, {"limit", "2"}});
  EXPECT_EQ(limited.value()["hits"].size(), 2u);
  EXPECT_EQ(error_of(knowledge_search(*state, std::nullopt, {{"path", "a.md"}, {"query", "  "}})),
            "Search(path=\"knowledge://\", query=\"...\") requires query");
}

// A search or listing of the workspace's own folder names the registered
// sources and how to reach one; a source's or an advisor's own answer does not.
TEST_F(KnowledgeTool, AWorkspaceAnswerNamesTheRegisteredSources) {
  seal_src1();
  put(knowledge / "a.md", "brand line\n");
  put(source_root / "facts.md", "brand fact\n");
  const Json listed =
      Json::array({Json{{"name", "Docs"}, {"sourceId", "src1"}}, Json{{"name", "Gone"}, {"sourceId", "gone"}}});
  struct Case {
    const char* label;
    Result<Json> answer;
    bool names_sources;
  } cases[] = {
      {"workspace search", knowledge_search(*state, std::nullopt, {{"path", "knowledge"}, {"query", "brand"}}), true},
      {"workspace list", knowledge_glob(*state, std::nullopt, {{"path", "knowledge"}}), true},
      {"source search", knowledge_search(*state, std::nullopt, {{"sourceId", "src1"}, {"query", "brand"}}), false},
      {"advisor list", knowledge_glob(*state, std::nullopt, {{"advisorId", "adv1"}}), false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.answer.ok()) << c.label << ": " << c.answer.error();
    if (!c.names_sources) {
      EXPECT_FALSE(c.answer.value().contains("registeredSources")) << c.label;
      EXPECT_FALSE(c.answer.value().contains("sourceHint")) << c.label;
      continue;
    }
    EXPECT_EQ(c.answer.value()["registeredSources"], listed) << c.label;
    EXPECT_NE(c.answer.value()["sourceHint"].get<std::string>().find("sourceId"), std::string::npos) << c.label;
  }
  // With no source registered the workspace answer is as before.
  ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                store_list<DocumentKnowledgeSourceRecord>(store).clear();
                return true;
              }).ok());
  auto bare = knowledge_search(*state, std::nullopt, {{"path", "knowledge"}, {"query", "brand"}});
  ASSERT_TRUE(bare.ok());
  EXPECT_FALSE(bare.value().contains("registeredSources"));
}

TEST_F(KnowledgeTool, LineSearchOfALongLineMatchesAcrossItsPieces) {
  // A line far longer than one read or one lower-cased piece.
  std::string line(300 * 1024, 'x');
  line.replace(3 * 65536 - 3, 6, "NEEDLE");  // across the seam of two pieces
  put(knowledge / "long.md", "short\n" + line + "\n");
  auto r = knowledge_search(*state, std::nullopt, {{"path", "long.md"}, {"query", "needle"}, {"snippetChars", 3}});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.value()["hits"].size(), 1u);
  EXPECT_EQ(r.value()["hits"][0]["lineNumber"], 2);
  EXPECT_EQ(r.value()["hits"][0]["snippet"], "xxx");
}

TEST_F(KnowledgeTool, ReadWindow) {
  put(knowledge / "n.md", "l1\r\nl2\nl3\nl4\n");
  struct Case {
    Json args;
    int line_start, line_end;
    std::string content;
    bool truncated;
  };
  const Case cases[] = {
      {{{"path", "n.md"}}, 1, 4, "l1\nl2\nl3\nl4", false},
      {{{"path", "n.md"}, {"offset", 1}, {"limit", 2}}, 2, 3, "l2\nl3", false},
      {{{"path", "n.md"}, {"offset", 9}}, 0, 4, "", false},
      {{{"path", "n.md"}, {"limit", 0}}, 0, 0, "", false},
      {{{"path", "n.md"}, {"maxChars", 4}}, 1, 4, "l1\nl", true},
      {{{"path", "n.md"}, {"offset", "18446744073709551615"}, {"limit", 400}}, 0, 4, "", false},
  };
  for (const Case& c : cases) {
    auto r = knowledge_read(*state, std::nullopt, c.args);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value()["lineStart"], c.line_start) << c.args.dump();
    EXPECT_EQ(r.value()["lineEnd"], c.line_end) << c.args.dump();
    EXPECT_EQ(r.value()["content"], c.content) << c.args.dump();
    EXPECT_EQ(r.value()["truncated"], c.truncated) << c.args.dump();
    EXPECT_EQ(r.value()["totalLines"], 4);
  }
  put(knowledge / "empty.md", "");
  EXPECT_EQ(knowledge_read(*state, std::nullopt, {{"path", "empty.md"}}).value()["totalLines"], 0);
  put(knowledge / "bad.md", "\xff");
  EXPECT_EQ(error_of(knowledge_read(*state, std::nullopt, {{"path", "bad.md"}})), "stream did not contain valid UTF-8");
  EXPECT_EQ(error_of(knowledge_read(*state, std::nullopt, {{"path", "none.md"}})),
            "knowledge file does not exist: none.md");
  fs::create_directories(knowledge / "dir");
  EXPECT_EQ(error_of(knowledge_read(*state, std::nullopt, {{"path", "dir"}})), "knowledge path is not a file: dir");
  EXPECT_EQ(error_of(knowledge_read(*state, std::nullopt, {{"pattern", "*"}, {"anchorId", "a1"}})),
            "Read(path=\"knowledge://...\") requires path");
}

TEST_F(KnowledgeTool, AttachChecksInOrder) {
  seal_src1();
  put(source_root / "pic.png", std::string(10, 'p'));
  put(source_root / "empty.png", "");
  put(source_root / "doc.pdf", "pdf");
  put(source_root / "n.md", "md");
  put(source_root / "blob.zzz", "zz");
  const Json src{{"sourceId", "src1"}};
  auto with = [&](Json extra) {
    Json args = src;
    args.update(extra);
    return error_of(knowledge_attach(*state, std::nullopt, args));
  };
  EXPECT_EQ(with(Json::object()), "Operate(resource=\"knowledge\", operation=\"attach\", input={...}) requires path");
  EXPECT_EQ(with({{"path", "empty.png"}}), "knowledge attachment is empty: empty.png");
  EXPECT_EQ(with({{"path", "pic.png"}, {"maxBytes", 0}}),
            "knowledge attachment is too large for direct model input: 10 bytes > 0 bytes");
  EXPECT_EQ(with({{"path", "pic.png"}, {"maxBytes", 9}}),
            "knowledge attachment is too large for direct model input: 10 bytes > 9 bytes");
  EXPECT_EQ(with({{"path", "doc.pdf"}}),
            "knowledge.attach only supports image/audio/video files, got document: doc.pdf");
  EXPECT_EQ(with({{"path", "n.md"}}), "knowledge.attach only supports image/audio/video files, got text: n.md");
  EXPECT_EQ(with({{"path", "blob.zzz"}}),
            "knowledge.attach only supports image/audio/video files, got binary: blob.zzz");
  EXPECT_EQ(with({{"path", "."}}), "knowledge path is not a file: .");
  for (Json max : {Json(10), Json("5"), Json(-1), Json(1e9)}) {
    auto ok =
        knowledge_attach(*state, std::nullopt, Json{{"sourceId", "src1"}, {"path", "pic.png"}, {"maxBytes", max}});
    ASSERT_TRUE(ok.ok()) << max.dump() << ok.error();
  }
  auto ok = knowledge_attach(*state, std::nullopt, Json{{"sourceId", "src1"}, {"path", "pic.png"}});
  const Json& a = ok.value()["llmInputAttachments"];
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["workspaceRelativePath"], "knowledge/pic.png");
  EXPECT_EQ(a[0]["size"], ok.value()["sizeBytes"]);
  EXPECT_EQ(a[0]["kind"], "image");
  EXPECT_EQ(a[0]["deliveryMode"], "direct-input");
  EXPECT_EQ(a[0]["originalAbsolutePath"], a[0]["absolutePath"]);
  // The registered folder lies outside the workspace; the turn loop still
  // reads the file for the model.
  auto part = direct_input_attachment_part(a[0], "openai", attachment_search_folders(*state));
  ASSERT_TRUE(part.ok()) << part.error();
  ASSERT_TRUE(part->has_value());
  EXPECT_EQ((**part)["kind"], "image");
}

TEST_F(KnowledgeTool, LinksCyclesAndPipesStayInside) {
  const fs::path outside = env.root() / "outside";
  put(outside / "secret.md", "secret line\n");
  put(outside / "secret.png", "png");
  put(knowledge / "inside.md", "inside line\n");
  fs::create_symlink(outside / "secret.md", knowledge / "leak.md");
  fs::create_symlink(outside / "secret.png", knowledge / "leak.png");
  fs::create_directory_symlink(outside, knowledge / "outdir");
  fs::create_symlink(knowledge / "inside.md", knowledge / "alias.md");
  fs::create_directory_symlink(knowledge, knowledge / "loop");
  ASSERT_EQ(::mkfifo((knowledge / "pipe.md").c_str(), 0600), 0);

  auto listed = knowledge_glob(*state, std::nullopt, {{"pattern", "**/*"}});
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> paths;
  for (const Json& f : listed.value()["files"]) paths.push_back(f["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"alias.md", "inside.md"}));

  auto found = knowledge_search(*state, std::nullopt, {{"path", "knowledge"}, {"query", "line"}});
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found.value()["totalMatches"], 2);  // inside.md and its alias, never the secret or the pipe

  const std::string traversal = "parent directory traversal is not allowed";
  EXPECT_EQ(error_of(knowledge_read(*state, std::nullopt, {{"path", "leak.md"}})), traversal);
  EXPECT_EQ(error_of(knowledge_read(*state, std::nullopt, {{"path", "outdir/secret.md"}})), traversal);
  EXPECT_EQ(error_of(knowledge_attach(*state, std::nullopt, {{"path", "leak.png"}})), traversal);
  EXPECT_EQ(knowledge_read(*state, std::nullopt, {{"path", "alias.md"}}).value()["content"], "inside line");
  EXPECT_EQ(error_of(knowledge_read(*state, std::nullopt, {{"path", "pipe.md"}})),
            "knowledge path is not a file: pipe.md");
  EXPECT_EQ(error_of(knowledge_search(*state, std::nullopt, {{"path", "pipe.md"}, {"query", "x"}})).substr(0, 3),
            "ok:");
}

}  // namespace
}  // namespace zarvo
