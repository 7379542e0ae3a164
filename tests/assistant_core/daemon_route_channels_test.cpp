// The daemon's routes that do what a channel does run that channel, with
// its caller row and its confinement: on a real daemon on 127.0.0.1, every
// route that takes a picture or a file, and the channel it stands for, is
// given the usual ways of naming a file outside the workspace (the file, a
// workspace link to it, "ws/..", a file address, the process's root in
// /proc); each is refused on both roads, nothing stored names the file and
// no workspace file holds it, while a picture of the workspace goes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "assistant_core/assistant_daemon_status.h"
#include "commands/assistant_daemon/daemon_lifecycle.h"
#include "commands/dispatch.h"
#include "support/loopback_server.h"
#include "support/raw_http_client.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::http_request;
using testing::raw_request;
using testing::RawReply;

const std::string kMarker = "outside-key-marker-7c21";

class DaemonRouteChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    auto started = dispatch_ipc_channel(*state, "assistant:daemon-start", Json{{"port", 0}});
    ASSERT_TRUE(started.ok()) << started.error();
    auto info = assistant_listener_info(*state);
    ASSERT_TRUE(info.has_value());
    port = static_cast<int>(info->port);
    token = daemon_access_token(*state).value();
    ws = workspace_root(*state).value();
  }
  void TearDown() override {
    if (state) (void)stop_assistant_daemon(*state);
  }
  RawReply post(const std::string& route, const Json& body) {
    return raw_request(port,
                       http_request("POST", route, json_compact_text(body), {{"Authorization", "Bearer " + token}}));
  }
  RawReply invoke(const std::string& channel, const Json& payload) {
    return post("/api/ipc/invoke", Json{{"channel", channel}, {"payload", payload}});
  }
  // Every file below the workspace that holds the marker.
  std::vector<std::string> holding_marker() {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(ws))
      if (item.is_regular_file() && !item.is_symlink() &&
          testing::read_file(item.path()).find(kMarker) != std::string::npos)
        found.push_back(item.path().string());
    return found;
  }

  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  testing::LoopbackOnlyRequests loopback_only;
  std::unique_ptr<AppState> state;
  int port = 0;
  std::string token;
  fs::path ws;
};

struct RouteAndChannel {
  std::string route;
  // Empty: the route has no channel.
  std::string channel;
  // The body (and payload) naming `named` where a picture or a file goes.
  Json (*body)(const std::string& named, const std::string& product);
};

Json image_list(const std::string& named) { return Json::array({{{"path", named}}, {{"source", named}}}); }

const std::vector<RouteAndChannel>& routes() {
  static const std::vector<RouteAndChannel> list = {
      {"/api/knowledge/brand-workspace/products", "brand-workspace:product:upsert",
       [](const std::string& n, const std::string&) {
         return Json{{"name", "外部商品"}, {"images", image_list(n)}};
       }},
      {"/api/knowledge/brand-workspace/brands", "brand-workspace:brand:upsert",
       [](const std::string& n, const std::string&) {
         return Json{{"name", "外部品牌"}, {"images", image_list(n)}};
       }},
      {"/api/knowledge/brand-workspace/skus", "brand-workspace:sku:upsert",
       [](const std::string& n, const std::string& p) {
         return Json{{"productId", p}, {"name", "外部 SKU"}, {"images", image_list(n)}};
       }},
      {"/api/knowledge/brand-workspace/product-detail-pages", "brand-workspace:product-detail-page:upsert",
       [](const std::string& n, const std::string& p) {
         return Json{{"productId", p}, {"platform", "taobao"}, {"title", "详情"}, {"images", image_list(n)}};
       }},
      {"/api/knowledge/brand-workspace/product-asset-groups", "brand-workspace:product-asset-group:upsert",
       [](const std::string& n, const std::string& p) {
         return Json{{"productId", p}, {"contentType", "image"}, {"title", "素材"}, {"assets", image_list(n)}};
       }},
      {"/api/knowledge/brand-workspace/initialization-draft", "brand-workspace:initialization-draft:submit",
       [](const std::string& n, const std::string&) {
         return Json{{"brand", {{"name", "草稿品牌"}, {"images", image_list(n)}}}};
       }},
      {"/api/knowledge/brand-workspace/product-captures", "",
       [](const std::string& n, const std::string&) {
         return Json{{"product", {{"name", "采集商品"}, {"images", image_list(n)}}}};
       }},
      {"/api/knowledge/entries", "knowledge:ingest-entry",
       [](const std::string& n, const std::string&) {
         return Json{{"kind", "text"},
                     {"source", {{"sourceUrl", "https://example.com/outside"}}},
                     {"content", {{"title", "t"}, {"text", "x"}}},
                     {"assets", {{"coverUrl", n}}}};
       }},
      {"/api/knowledge/media-assets", "knowledge:ingest-media-assets",
       [](const std::string& n, const std::string&) {
         return Json{{"items", {{{"source", n}}}}};
       }},
      {"/api/knowledge/document-sources", "knowledge:ingest-document-source",
       [](const std::string& n, const std::string&) {
         return Json{{"kind", "copied-file"}, {"paths", {n}}, {"options", {{"copyIntoWorkspace", true}}}};
       }},
      {"/api/knowledge/zhihu/articles", "knowledge:ingest-zhihu-article",
       [](const std::string& n, const std::string&) {
         return Json{{"article", {{"id", "1"}, {"title", "t"}, {"text", "x"}, {"coverUrl", n}}}};
       }},
  };
  return list;
}

TEST_F(DaemonRouteChannels, EveryRouteRefusesWhatItsChannelRefuses) {
  const fs::path key = env.home() / ".ssh" / "id_test";
  testing::write_file(key, kMarker + "\n");
  fs::create_directories(ws / "shots");
  fs::create_symlink(key, ws / "shots" / "key.png");
  const fs::path picture = ws / "shots" / "pic.png";
  testing::write_png(picture, 4, 4);
  auto product = dispatch_ipc_channel(*state, "brand-workspace:product:upsert", Json{{"name", "窗口商品"}});
  ASSERT_TRUE(product.ok()) << product.error();
  const std::string product_id = product.value()["product"]["product"]["id"];

  const std::vector<std::string> forms = {
      key.string(),
      (ws / "shots" / "key.png").string(),
      (ws / ".." / ".ssh" / "id_test").string(),
      "file://" + key.string(),
      "/proc/self/root" + key.string(),
  };
  for (const RouteAndChannel& r : routes()) {
    for (const std::string& named : forms) {
      const Json body = r.body(named, product_id);
      RawReply routed = post(r.route, body);
      EXPECT_NE(routed.status, 200) << r.route << " took " << named << ": " << routed.body.substr(0, 300);
      EXPECT_NE(routed.body.find("外部调用"), std::string::npos) << r.route << ": " << routed.body.substr(0, 300);
      if (r.channel.empty()) continue;
      RawReply invoked = invoke(r.channel, body);
      EXPECT_NE(invoked.status, 200) << r.channel << " took " << named << ": " << invoked.body.substr(0, 300);
    }
  }
  // Nothing stored names the file, and nothing of it was copied.
  auto brand = dispatch_ipc_channel(*state, "brand-workspace:get", Json::object());
  ASSERT_TRUE(brand.ok()) << brand.error();
  auto draft = dispatch_ipc_channel(*state, "brand-workspace:initialization-draft:get", Json::object());
  ASSERT_TRUE(draft.ok()) << draft.error();
  for (const Json& stored : {brand.value(), draft.value()}) {
    EXPECT_EQ(stored.dump().find("id_test"), std::string::npos) << stored.dump().substr(0, 600);
    EXPECT_EQ(stored.dump().find("key.png"), std::string::npos) << stored.dump().substr(0, 600);
  }
  EXPECT_EQ(holding_marker(), std::vector<std::string>{});

  // A picture of the workspace goes through every route.
  for (const RouteAndChannel& r : routes()) {
    RawReply routed = post(r.route, r.body(picture.string(), product_id));
    EXPECT_EQ(routed.status, 200) << r.route << ": " << routed.body.substr(0, 300);
  }
  EXPECT_EQ(holding_marker(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarvo
