// The memory namespace over a recording chain: each verb's channel and
// payload, the search payload's query, and the texts answered before any
// channel.
#include <gtest/gtest.h>

#include "app_cli/namespace_fixture.h"
#include "tools/app_cli/app_cli_help.h"

namespace zarvo {
namespace {

class MemoryTool : public testing::RecordingNamespace {
 protected:
  Result<Json> answer(std::string_view channel, const Json& payload) override {
    if (channel == "memory:archive") return Error{"记忆不存在"};
    return RecordingNamespace::answer(channel, payload);
  }
};

TEST_F(MemoryTool, EachVerbSendsItsChannelAndPayload) {
  const testing::SendCase cases[] = {
      {"memory list --limit 3", Json{{"x", 1}}, "memory:list {}"},
      {"memory diagnostics", nullptr, "memory:diagnostics {}"},
      {"memory rebuild-index", Json{{"x", 1}}, "memory:rebuild-index {}"},
      {"memory rebuildIndex", nullptr, "memory:rebuild-index {}"},
      {"memory search brand voice", nullptr, R"(memory:search {"query":"brand voice"})"},
      {"memory search", nullptr, R"(memory:search {"query":""})"},
      {"memory search --q tone", nullptr, R"(memory:search {"q":"tone","query":"tone"})"},
      {"memory search --query 42", nullptr, R"(memory:search {"query":42})"},
      {"memory search words", Json{{"query", " 品牌 "}, {"limit", 5}}, R"(memory:search {"limit":5,"query":"品牌"})"},
      {"memory search --limit 2", Json{{"limit", 5}, {"query", "  "}}, R"(memory:search {"limit":2,"query":""})"},
      {"memory recall --q a --query b", Json{{"query", "c"}}, R"(memory:recall {"q":"a","query":"b"})"},
      {"memory recall", "text", R"(memory:recall {"query":""})"},
      {"memory add --content a --tag t", Json{{"content", "b"}}, R"(memory:add {"content":"b","tag":"t"})"},
      {"memory update --id m-1", Json{{"content", "c"}}, R"(memory:update {"content":"c","id":"m-1"})"},
      {"memory delete m-1", Json{{"id", "m-2"}}, R"(memory:delete "m-1")"},
      {"memory delete --id 7 m-1", nullptr, R"(memory:delete "7")"},
  };
  expect_sends(cases);
}

TEST_F(MemoryTool, TextsAnsweredBeforeAnyChannelAndChannelErrorsPassOn) {
  const testing::RefusalCase cases[] = {
      {"memory delete", Json{{"id", "m-1"}}, "memory delete requires --id"},
      {"memory Search", nullptr, "unsupported memory action: Search"},
      {"memory rebuild_index", nullptr, "unsupported memory action: rebuild_index"},
      {"memory list --", nullptr, "invalid empty option"},
      {"memory nothing -- x", nullptr, "invalid empty option"},
  };
  expect_refused(cases);
  auto help = run("memory");
  ASSERT_TRUE(help.ok());
  EXPECT_EQ(help.value(), app_cli_help("memory"));
  EXPECT_TRUE(sent.empty());
  auto archived = run("memory archive --id m-1");
  ASSERT_FALSE(archived.ok());
  EXPECT_EQ(archived.error(), "记忆不存在");
}

}  // namespace
}  // namespace zarvo
