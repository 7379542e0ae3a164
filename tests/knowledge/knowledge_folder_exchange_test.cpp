// The knowledge import makes and lists its folders beneath the knowledge
// folder it holds, judged on that folder: a local program whose own command
// keeps exchanging <ws>/knowledge with a link to a private folder
// (renameat2 RENAME_EXCHANGE) while it captures note after note gets no
// folder made, listed or written in the private folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

// Every entry below `top`, links as links.
std::map<std::string, std::string> tree_of(const fs::path& top) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
    tree[it->path().lexically_relative(top).string()] = it->is_symlink(ec)     ? "link"
                                                        : it->is_directory(ec) ? "folder"
                                                                               : "file";
  return tree;
}

// A captured note with a source address: its duplicate search makes and
// lists the platform's folder first.
Json captured_note(int n) {
  return Json{{"kind", "xhs-note"},
              {"source", {{"sourceUrl", "https://example.com/post/" + std::to_string(n)}}},
              {"content", {{"title", "笔记 " + std::to_string(n)}, {"text", "words"}}}};
}

TEST(KnowledgeFolderExchange, ALinkSwappedInForTheKnowledgeFolderLeadsNoImportElsewhere) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path knowledge = workspace_knowledge_dir(*state).value();
  const fs::path person = env.home() / "Private";
  write_file(person / "mark.txt", "the person's own file");
  const auto before = tree_of(person);

  int imported = 0;
  {
    testing::ParentFolderExchange exchange(knowledge, person);
    // Until a folder shows up in the private folder (the fault), or enough
    // imports ran beside the exchange to have met the link many times.
    for (int n = 0; n < 80 && tree_of(person) == before; ++n)
      if (dispatch_ipc_channel(*state, "knowledge:ingest-entry", captured_note(n), ChannelCaller::Outside).ok())
        ++imported;
    exchange.stop();
    EXPECT_GT(exchange.exchanges(), 0);
  }
  EXPECT_EQ(tree_of(person), before);
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(knowledge)));
  std::cout << imported << " imports went through beside the exchange\n";
}

}  // namespace
}  // namespace zarvo
