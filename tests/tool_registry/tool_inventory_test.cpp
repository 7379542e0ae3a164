// The turn's tool inventory and definitions built from a real store: every
// key present, nulls written, the same bytes for the same inputs, and the
// definitions in the order built-ins, MCP resource tools, direct MCP tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/tool_registry.h"

namespace zarvo {
namespace {

using Names = std::vector<std::string>;

McpToolListing listing_of(const std::vector<std::pair<std::string, int>>& servers, std::string fingerprint = "inv-1") {
  McpToolListing listing;
  listing.fingerprint = std::move(fingerprint);
  for (const auto& [server, count] : servers)
    for (int i = 0; i < count; ++i) {
      McpToolDescriptor tool;
      tool.server_id = server;
      tool.server_name = server;
      tool.raw_tool_name = "t" + std::to_string(i);
      tool.callable_name = "mcp__" + server + "__t" + std::to_string(i);
      tool.input_schema = Json{{"type", "object"}};
      listing.tools.push_back(std::move(tool));
    }
  return listing;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }

  Json inventory(const std::string& mode, std::optional<std::string> session,
                 std::optional<McpToolListing> listing = std::nullopt) {
    auto built =
        with_store(*state, [&](const AppStore& store) { return build_tool_inventory(store, mode, session, listing); });
    EXPECT_TRUE(built.ok());
    return built.ok() ? built.value() : Json();
  }

  Json definitions(const std::string& mode, std::optional<std::string> session,
                   std::optional<McpToolListing> listing = std::nullopt) {
    auto built = with_store(*state, [&](const AppStore& store) {
      return build_tool_definitions(store, mode, session, listing);
    });
    EXPECT_TRUE(built.ok());
    return built.ok() ? built.value() : Json();
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

Names names_of(const Json& definitions) {
  Names names;
  for (const Json& definition : definitions) names.push_back(definition["function"]["name"].get<std::string>());
  return names;
}

TEST_F(Registry, InventoryWritesEveryKeyAndNullsWithoutASessionOrListing) {
  const Json chat = inventory("chat", std::nullopt);
  EXPECT_EQ(json_compact_text(chat).rfind("{\"deferredActionCount\":21,\"deferredActionNamespaces\":[", 0), 0u);
  Names keys;
  for (auto it = chat.begin(); it != chat.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (Names{"deferredActionCount", "deferredActionNamespaces", "directAppCliActions", "fingerprint",
                         "internalTools", "mcp", "runtimeMode", "sessionId", "visibleTools"}));
  EXPECT_TRUE(chat["sessionId"].is_null());
  EXPECT_EQ(chat["runtimeMode"], "team");
  EXPECT_EQ(chat["directAppCliActions"].size(), 48u);
  EXPECT_EQ(chat["visibleTools"], Json({"Read", "List", "Search", "Write", "Operate", "shell", "tool_search"}));
  EXPECT_EQ(chat["mcp"], Json({{"deferredToolCount", 0},
                               {"directTools", Json::array()},
                               {"exposureMode", ""},
                               {"inventoryFingerprint", nullptr},
                               {"namespaces", Json::array()},
                               {"resourceTools", false}}));
  EXPECT_TRUE(chat["deferredActionCount"].is_number_integer());
}

TEST_F(Registry, InventoryOfTheModes) {
  struct Case {
    const char* mode;
    Names visible;
    Names families;
  };
  const Case cases[] = {
      {"wander", {"Read", "List", "Search"}, {"resource"}},
      {"manuscript-editor", {"Write"}, {"workflow"}},
      {"", {"Read", "List", "Search", "Write", "Operate", "shell", "tool_search"}, {"shell", "resource", "workflow"}},
      {"chatroom",
       {"Read", "List", "Search", "Write", "Operate", "shell", "tool_search"},
       {"shell", "resource", "workflow"}},
  };
  for (const Case& c : cases) {
    const Json built = inventory(c.mode, std::nullopt);
    EXPECT_EQ(built["visibleTools"].get<Names>(), c.visible) << c.mode;
    EXPECT_EQ(built["internalTools"].get<Names>(), c.families) << c.mode;
  }
  EXPECT_EQ(inventory("wander", std::nullopt)["directAppCliActions"], Json::array());
  EXPECT_EQ(inventory("wander", std::nullopt)["deferredActionCount"], 0);
}

TEST_F(Registry, InventoryOfMcpListings) {
  const Json empty = inventory("chat", std::nullopt, listing_of({}, "inv-empty"));
  EXPECT_EQ(empty["mcp"]["inventoryFingerprint"], "inv-empty");
  EXPECT_EQ(empty["mcp"]["exposureMode"], "");
  EXPECT_EQ(empty["mcp"]["resourceTools"], false);

  const Json two = inventory("chat", std::nullopt, listing_of({{"zeta", 2}, {"alpha", 1}}));
  EXPECT_EQ(two["mcp"]["namespaces"], Json({"alpha", "zeta"}));
  EXPECT_EQ(two["mcp"]["directTools"], Json({"mcp__zeta__t0", "mcp__zeta__t1", "mcp__alpha__t0"}));
  EXPECT_EQ(two["mcp"]["exposureMode"], "direct");
  EXPECT_EQ(two["mcp"]["resourceTools"], true);
  EXPECT_EQ(two["mcp"]["deferredToolCount"], 0);

  const Json many = inventory("wander", std::nullopt, listing_of({{"big", 13}}));
  EXPECT_EQ(many["mcp"]["deferredToolCount"], 13);
  EXPECT_EQ(many["mcp"]["exposureMode"], "deferred");
  // Deferred MCP tools bring tool search even without Operate.
  EXPECT_EQ(many["visibleTools"], Json({"Read", "List", "Search", "tool_search"}));
}

TEST_F(Registry, InventoryIsTheSameTextForTheSameInputs) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"taskIntent", "voice"}}));
  const std::string first = json_compact_text(inventory("chat", std::string("s1"), listing_of({{"a", 2}})));
  const std::string second = json_compact_text(inventory("chat", std::string("s1"), listing_of({{"a", 2}})));
  EXPECT_EQ(first, second);
  const Json parsed = Json::parse(first);
  EXPECT_EQ(parsed["sessionId"], "s1");
  EXPECT_EQ(parsed["directAppCliActions"][0], "voice.speech");
  EXPECT_NE(parsed["fingerprint"], inventory("chat", std::string("s2"))["fingerprint"]);
}

TEST_F(Registry, DefinitionsFollowThePolicyThenMcpResourceToolsThenDirectMcpTools) {
  const Names chat = names_of(definitions("chat", std::nullopt));
  ASSERT_FALSE(chat.empty());
  EXPECT_EQ(chat.back(), "tool_search");
  for (const char* mcp : {"list_mcp_resources", "list_mcp_resource_templates", "read_mcp_resource"})
    EXPECT_EQ(std::count(chat.begin(), chat.end(), mcp), 0) << mcp;

  const Names with_mcp = names_of(definitions("chat", std::nullopt, listing_of({{"a", 2}})));
  ASSERT_GE(with_mcp.size(), 5u);
  EXPECT_EQ(Names(with_mcp.end() - 5, with_mcp.end()), (Names{"list_mcp_resources", "list_mcp_resource_templates",
                                                              "read_mcp_resource", "mcp__a__t0", "mcp__a__t1"}));
  EXPECT_EQ(Names(with_mcp.begin(), with_mcp.end() - 5), chat);

  // All deferred: the resource tools are still offered, no MCP tool is.
  const Names deferred = names_of(definitions("chat", std::nullopt, listing_of({{"big", 13}})));
  EXPECT_EQ(Names(deferred.end() - 3, deferred.end()),
            (Names{"list_mcp_resources", "list_mcp_resource_templates", "read_mcp_resource"}));
}

TEST_F(Registry, OperateIsNarrowedToTheDirectActions) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json{{"allowedOperateActions", {"memory.add"}}}));
  const Json built = definitions("chat", std::string("s1"));
  const Json* operate = nullptr;
  for (const Json& definition : built)
    if (definition["function"]["name"] == "Operate") operate = &definition;
  ASSERT_NE(operate, nullptr);
  const Json& properties = (*operate)["function"]["parameters"]["properties"];
  EXPECT_EQ(properties["resource"]["enum"], Json({"memory"}));
  EXPECT_EQ(properties["operation"]["enum"], Json({"create"}));
}

}  // namespace
}  // namespace zarvo
