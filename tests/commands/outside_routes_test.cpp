// The daemon's routes ask the caller table as the channel they stand for:
// with a table that refuses everything, every route below "/api/knowledge"
// and "/api/accounts" and every webhook answers its refusal, named as the
// route's row says (with a trailing slash or a query too), and runs
// nothing; a route no server answers stays not found.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "assistant_core/daemon_http_framing.h"
#include "assistant_core/daemon_route_names.h"
#include "assistant_core/daemon_routes.h"
#include "assistant_core/daemon_webhooks.h"
#include "json/json_parse.h"
#include "records/assistant_state_record.h"
#include "records/record.h"
#include "support/recording_sink.h"
#include "support/task_contract_steps.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

constexpr std::string_view kRefusal = "refused by the test's table";

struct Served {
  int status = 0;
  Json body;
};

struct RoutesHome {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  std::vector<std::string> asked;
  DaemonRouteContext context;

  RoutesHome() {
    context.state = state.get();
    context.invoke = [](AppState&, std::string_view, const Json&) -> Result<Json> { return Error{"not invoked"}; };
    context.refusal = [this](const AppState&, std::string_view name, const Json&) -> std::optional<std::string> {
      asked.emplace_back(name);
      return std::string(kRefusal);
    };
    context.token = std::make_shared<DaemonTokenCell>();
    context.token->set("route-token");
  }

  Served serve(const std::string& method, const std::string& target, const std::string& origin = "") {
    std::string bytes = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer route-token\r\n";
    if (!origin.empty()) bytes += "Origin: " + origin + "\r\n";
    bytes += "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    DaemonRequest request{"127.0.0.1:40000", true, prepare_http_request(bytes)};
    std::string reply = serve_daemon_request(context, request);
    Served out;
    out.status = std::stoi(reply.substr(9, 3));
    size_t body = reply.find("\r\n\r\n");
    if (body != std::string::npos) out.body = parse_bounded_json(reply.substr(body + 4)).value_or(Json());
    return out;
  }
};

std::string with_ids(std::string_view route) {
  std::string path(route);
  for (auto [id, value] : {std::pair{"{accountId}", "acc-1"}, std::pair{"{sessionId}", "s-1"},
                           std::pair{"{brandId}", "brand_primary"}, std::pair{"{productId}", "p-1"}}) {
    if (size_t at = path.find(id); at != std::string::npos) path.replace(at, std::string_view(id).size(), value);
  }
  return path;
}

TEST(OutsideRoutes, EveryRouteAsksTheTableAsItsChannel) {
  RoutesHome h;
  const Json before = record_to_value(testing::store_snapshot(*h.state));
  for (const DaemonRouteName& route : daemon_route_names()) {
    const std::string path = with_ids(route.route);
    for (const std::string& target : {path, path + "/", path + "?from=capture"}) {
      h.asked.clear();
      Served served = h.serve(std::string(route.method), target);
      EXPECT_EQ(served.status, 403) << route.method << " " << target << ": " << served.body.dump();
      EXPECT_EQ(served.body.value("error", ""), kRefusal) << target;
      EXPECT_EQ(h.asked, std::vector<std::string>{std::string(route.asked)}) << route.method << " " << target;
    }
  }
  // Every webhook kind, by the path the assistant's state gives it.
  AssistantStateRecord record = default_assistant_state();
  for (const char* path : {"/hooks/channel/relay", "/hooks/anything"}) {
    h.asked.clear();
    Served served = h.serve("POST", path);
    EXPECT_EQ(served.status, 403) << path;
    EXPECT_EQ(h.asked, std::vector<std::string>{webhook_route_asked(webhook_route_kind(record, path))}) << path;
  }
  // What no server answers is not found, and no row is asked for it.
  h.asked.clear();
  for (auto [method, target] :
       {std::pair{"GET", "/api/accounts/other"}, std::pair{"POST", "/api/accounts/posts/batch"},
        std::pair{"GET", "/api/knowledge/brand-workspace/nothing"}, std::pair{"POST", "/api/knowledge/nothing"},
        std::pair{"DELETE", "/api/knowledge/entries"}})
    EXPECT_EQ(h.serve(method, target).status, 404) << method << " " << target;
  EXPECT_TRUE(h.asked.empty());
  EXPECT_EQ(record_to_value(testing::store_snapshot(*h.state)), before);
}

// The local groups take a request only from a page of this device, as the
// browser IPC does; another site's page is refused before any table is asked.
TEST(OutsideRoutes, AccountsAndKnowledgeCheckTheOriginAsTheIpcRoutesDo) {
  RoutesHome h;
  for (const char* target :
       {"/api/accounts/import-sessions", "/api/knowledge/entries", "/api/knowledge/brand-workspace/brands"}) {
    h.asked.clear();
    Served foreign = h.serve("POST", target, "https://evil.example");
    EXPECT_EQ(foreign.status, 403) << target;
    EXPECT_NE(foreign.body.value("error", "").find("only accepts same-device localhost pages"), std::string::npos)
        << foreign.body.dump();
    EXPECT_TRUE(h.asked.empty()) << target;
    Served null_origin = h.serve("POST", target, "null");
    EXPECT_EQ(null_origin.status, 403) << target;
    // A local page (or no page at all) reaches the table.
    EXPECT_EQ(h.serve("POST", target, "http://localhost:5173").body.value("error", ""), kRefusal) << target;
    EXPECT_EQ(h.serve("POST", target).body.value("error", ""), kRefusal) << target;
  }
}

}  // namespace
}  // namespace zarvo
