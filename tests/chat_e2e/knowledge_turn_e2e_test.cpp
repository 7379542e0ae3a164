// The knowledge tool in a chat turn from outside: the model's Search of an
// indexed source leaves the next request carrying the anchor ids and the
// grounding contract, and its Operate(knowledge, attach) of a picture in
// that source puts the picture into the request after it; in a session
// bound to nothing, List and Search of "knowledge://" answer from the
// workspace's knowledge folder, and a Search naming the source from it; a
// "#" reference to the source names its root in the prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/schema.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/document_sources.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;

const char* kSession = "s-knowledge";

// The store of the chat model with one registered folder "src1", indexed
// by a full run as the program indexes it: the start then finds the index as
// that run left it and keeps it (an index whose documents its source does
// not hold would be built again at start, racing the turn). The folder's
// first block id.
struct PreparedHome {
  fs::path workspace;
  std::string block_id;
};

PreparedHome prepare_home(const testing::TempEnv& env, const FakeProvider& provider, const fs::path& docs) {
  PreparedHome home;
  home.workspace = testing::write_chat_model_store(env, {provider.base_url(), "sk-k", "gpt-4o", kSession});
  const fs::path store_file = env.app_data() / "zarvo-state.json";
  auto store = std::make_unique<AppStore>(read_record_text<AppStore>(testing::read_file(store_file)).value());
  DocumentKnowledgeSourceRecord source;
  source.id = "src1";
  source.name = "Docs";
  source.kind = "tracked-folder";
  source.root_path = docs.string();
  store->document_sources.push_back(source);
  testing::write_file(store_file, record_text(*store));
  // The knowledge folder's list of sources, which the index runs walk.
  testing::write_file(home.workspace / "knowledge" / "docs" / "sources.json",
                      Json{{"sources", Json::array({{{"id", "src1"},
                                                     {"kind", "tracked-folder"},
                                                     {"name", "Docs"},
                                                     {"rootPath", docs.string()},
                                                     {"createdAt", "1"},
                                                     {"updatedAt", "10"}}})}}
                          .dump());
  testing::seal_registered_sources(home.workspace / "knowledge");

  auto state = make_app_state(store_file, std::move(store), home.workspace);
  EXPECT_TRUE(rebuild_knowledge_index(*state, true).ok());
  auto db = ensure_and_open_knowledge_catalog(*state);
  EXPECT_TRUE(db.ok()) << db.error();
  if (!db.ok()) return home;
  auto first = db->cached(
      "SELECT block_id FROM knowledge_document_blocks WHERE source_id = 'src1' AND relative_path = 'terms.md' "
      "ORDER BY block_index LIMIT 1");
  EXPECT_TRUE(first.ok() && (*first)->step().ok()) << "terms.md was not indexed";
  if (first.ok()) home.block_id = (*first)->lenient_text(0);
  EXPECT_FALSE(home.block_id.empty());
  return home;
}

// The requests of the turn that offered tools, in order.
std::vector<Json> turn_requests(const FakeProvider& provider) {
  std::vector<Json> requests;
  for (const auto& request : provider.requests())
    if (Json body = request.json(); body.contains("tool_choice")) requests.push_back(std::move(body));
  return requests;
}

TEST(KnowledgeTurnE2e, SearchCitesAnchorsAndAttachSendsThePicture) {
  testing::TempEnv env;
  FakeProvider provider;
  const fs::path docs = env.root() / "docs";
  testing::write_file(docs / "terms.md", "The contract term is five years.\n");
  testing::write_file(docs / "pic.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0'));
  provider.script(
      {testing::openai_tool_call_reply(
           "call_s", "Search",
           Json{{"path", "knowledge://"}, {"sourceId", "src1"}, {"query", "contract"}, {"retrievalMode", "lexical"}}
               .dump()),
       testing::openai_tool_call_reply("call_a", "Operate",
                                       Json{{"resource", "knowledge"},
                                            {"operation", "attach"},
                                            {"input", {{"sourceId", "src1"}, {"path", "pic.png"}}}}
                                           .dump()),
       testing::openai_text_reply("done")});
  const PreparedHome home = prepare_home(env, provider, docs);

  testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "what does the contract say");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<Json> requests = turn_requests(provider);
  ASSERT_EQ(requests.size(), 3u) << run.out;

  const std::string search_result = requests[1]["messages"].back().dump();
  EXPECT_NE(search_result.find(home.block_id + "@"), std::string::npos) << search_result;
  EXPECT_NE(search_result.find("supportingAnchorIds"), std::string::npos) << search_result;

  const std::string after_attach = requests[2]["messages"].dump();
  EXPECT_NE(after_attach.find("data:image/png;base64,"), std::string::npos) << after_attach.substr(0, 4000);
}

TEST(KnowledgeTurnE2e, APlainSessionListsAndSearchesTheWorkspaceKnowledgeAndANamedSource) {
  testing::TempEnv env;
  FakeProvider provider;
  const fs::path docs = env.root() / "docs";
  testing::write_file(docs / "terms.md", "The contract term is five years.\n");
  provider.script(
      {testing::openai_tool_call_reply("call_l", "List", Json{{"path", "knowledge://"}}.dump()),
       testing::openai_tool_call_reply("call_w", "Search", Json{{"path", "knowledge://"}, {"query", "launch"}}.dump()),
       testing::openai_tool_call_reply(
           "call_s", "Search",
           Json{{"path", "knowledge://"}, {"sourceId", "src1"}, {"query", "contract"}, {"retrievalMode", "lexical"}}
               .dump()),
       testing::openai_text_reply("done")});
  const PreparedHome home = prepare_home(env, provider, docs);
  const fs::path& workspace = home.workspace;
  testing::write_file(workspace / "knowledge" / "brand" / "plan.md", "# Plan\nThe launch is on May 5.\n");

  testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "what is in my knowledge");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<Json> requests = turn_requests(provider);
  ASSERT_EQ(requests.size(), 4u) << run.out;

  // Each tool result is the resource tool's answer, the operation's under "data".
  auto data_of = [&](size_t request) {
    const Json& last = requests[request]["messages"].back();
    EXPECT_EQ(last["role"], "tool") << last;
    return Json::parse(last.value("content", "null")).value("data", Json::object());
  };
  const Json listed = data_of(1);
  EXPECT_EQ(listed["scopeKind"], "workspace") << listed;
  EXPECT_EQ(listed["rootPath"], (workspace / "knowledge").string()) << listed;
  // The note, beside the folder's list of registered sources.
  ASSERT_TRUE(listed["files"].is_array()) << listed;
  std::vector<std::string> paths;
  for (const Json& file : listed["files"]) paths.push_back(file.value("path", ""));
  EXPECT_EQ(paths, (std::vector<std::string>{"brand/plan.md", "docs/sources.json"})) << listed;

  const Json searched = data_of(2);
  EXPECT_EQ(searched["scopeKind"], "workspace") << searched;
  ASSERT_EQ(searched["hits"].size(), 1u) << searched;
  EXPECT_EQ(searched["hits"][0]["path"], "brand/plan.md") << searched;
  EXPECT_EQ(searched["hits"][0]["lineNumber"], 2) << searched;
  EXPECT_EQ(searched["hits"][0]["snippet"], "The launch is on May 5.") << searched;

  const Json named = data_of(3);
  EXPECT_EQ(named["scopeKind"], "document-source") << named;
  EXPECT_EQ(named["sourceId"], "src1") << named;
  const std::string from_source = named.dump();
  EXPECT_NE(from_source.find(home.block_id + "@"), std::string::npos) << from_source;
  EXPECT_NE(from_source.find("supportingAnchorIds"), std::string::npos) << from_source;
}

// What tells the model of a plain session about a registered source is the
// user's "#" reference to it: the prompt names its root, and a Search of
// that root answers from the source.
TEST(KnowledgeTurnE2e, AReferencedSourceIsNamedInThePromptAndSearchedByItsRoot) {
  testing::TempEnv env;
  FakeProvider provider;
  const fs::path docs = env.root() / "docs";
  testing::write_file(docs / "terms.md", "The contract term is five years.\n");
  provider.script({testing::openai_tool_call_reply(
                       "call_r", "Search",
                       Json{{"path", "knowledge://"}, {"rootPath", docs.string()}, {"query", "contract"}}.dump()),
                   testing::openai_text_reply("done")});
  const PreparedHome home = prepare_home(env, provider, docs);
  const Json payload = {
      {"sessionId", kSession},
      {"message", "what does the contract say"},
      {"knowledgeReferences",
       Json::array(
           {{{"id", "src1"}, {"title", "Docs"}, {"sourceKind", "document-source"}, {"rootPath", docs.string()}}})}};
  const std::string line =
      Json{{"id", 1}, {"cmd", "ipc_send"}, {"args", {{"channel", "chat:send-message"}, {"payload", payload}}}}.dump() +
      "\n";
  testing::HeadlessRun run = testing::run_headless(ZARVO_PROGRAM, line);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<Json> requests = turn_requests(provider);
  ASSERT_EQ(requests.size(), 2u) << run.out;

  const std::string system = requests[0]["messages"][0].value("content", "");
  const size_t block = system.find("ExplicitKnowledgeReferences:");
  ASSERT_NE(block, std::string::npos) << system;
  EXPECT_NE(system.find("title: Docs; id: src1; kind: document-source", block), std::string::npos) << system;
  EXPECT_NE(system.find("primaryPath: " + docs.string(), block), std::string::npos) << system;

  const Json searched = Json::parse(requests[1]["messages"].back().value("content", "null")).value("data", Json());
  EXPECT_EQ(searched["scopeKind"], "document-source") << searched;
  EXPECT_EQ(searched["sourceId"], "src1") << searched;
  EXPECT_NE(searched.dump().find(home.block_id + "@"), std::string::npos) << searched;
}

}  // namespace
}  // namespace zarvo
