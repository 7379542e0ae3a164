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

#include "app_state/app_store.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_writers.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;

const char* kSession = "s-knowledge";

// The store of the chat model with one registered folder "src1", and the
// folder's one block indexed in the workspace's catalog.
fs::path prepare_home(const testing::TempEnv& env, const FakeProvider& provider, const fs::path& docs) {
  const fs::path workspace = testing::write_chat_model_store(env, {provider.base_url(), "sk-k", "gpt-4o", kSession});
  const fs::path store_file = env.app_data() / "zarvo-state.json";
  auto store = std::make_unique<AppStore>(read_record_text<AppStore>(testing::read_file(store_file)).value());
  DocumentKnowledgeSourceRecord source;
  source.id = "src1";
  source.name = "Docs";
  source.kind = "tracked-folder";
  source.root_path = docs.string();
  store->document_sources.push_back(source);
  testing::write_file(store_file, record_text(*store));

  auto state = make_app_state(store_file, std::move(store), workspace);
  DocumentBlockRecord block;
  block.block_id = "b1";
  block.document_id = "doc1";
  block.source_id = "src1";
  block.source_name = "Docs";
  block.root_path = docs.string();
  block.absolute_path = (docs / "terms.md").string();
  block.relative_path = "terms.md";
  block.block_type = "paragraph";
  block.text = "The contract term is five years.";
  block.normalized_text = "the contract term is five years.";
  block.updated_at = "2026-01-01T00:00:00Z";
  EXPECT_TRUE(replace_source_blocks(*state, "src1", {block}).ok());
  EXPECT_TRUE(replace_source_citation_anchors(*state, "src1", build_citation_anchors({block})).ok());
  return workspace;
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
  prepare_home(env, provider, docs);

  testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "what does the contract say");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::vector<Json> requests = turn_requests(provider);
  ASSERT_EQ(requests.size(), 3u) << run.out;

  const std::string search_result = requests[1]["messages"].back().dump();
  EXPECT_NE(search_result.find("b1@"), std::string::npos) << search_result;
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
  const fs::path workspace = prepare_home(env, provider, docs);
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
  ASSERT_EQ(listed["files"].size(), 1u) << listed;
  EXPECT_EQ(listed["files"][0]["path"], "brand/plan.md") << listed;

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
  EXPECT_NE(from_source.find("b1@"), std::string::npos) << from_source;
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
  prepare_home(env, provider, docs);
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
  EXPECT_NE(searched.dump().find("b1@"), std::string::npos) << searched;
}

}  // namespace
}  // namespace zarvo
