// The 图文 tab of a post package in the real window under Xvfb: its pages are
// drawn by the window's renderer (1080 × 1440, not blank); a master whose
// script would paint the page red and pictures, styles, frames, links to
// prefetch or preconnect and a refresh pointing at a listener on 127.0.0.1
// leave the page unpainted and the listener without a connection; a
// picture of the workspace is drawn and one outside it is not;
// choosing "crossroads-mint" draws the pages again; an export writes a ZIP
// of PNGs, one page saves as an image, and page 1 is kept as the card
// preview; the template and master pickers, moving a block and the font
// slider reach the package. A long post's exported pages keep their text on
// the card, clear of its edges.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "helpers/file_utils.h"
#include "support/loopback_listener.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/window_harness.h"
#include "support/zip_members.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A listener on 127.0.0.1 port 0 that counts every connection made to it,
// also one that never sends a request (a preconnect).
class ConnectionCounter {
 public:
  ConnectionCounter() {
    fd_ = testing::listen_on_loopback(port_);
    EXPECT_GE(fd_, 0);
    thread_ = std::thread([this] {
      while (!stopping_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        ::close(client);
      }
    });
  }
  ~ConnectionCounter() { stop(); }
  int port() const { return port_; }
  // Stops listening; the connections counted.
  int stop() {
    if (thread_.joinable()) {
      stopping_ = true;
      thread_.join();
      ::close(fd_);
    }
    return connections_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

bool is_png(const std::string& bytes) { return bytes.rfind(std::string("\x89PNG\r\n\x1a\n", 8), 0) == 0; }

TEST(RichpostWindow, PagesAreDrawnSafelyFollowTheThemeAndExport) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  ConnectionCounter server;
  const int port = server.port();
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);

  testing::TempEnv env;
  const fs::path root = env.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
  const fs::path pkg = root / "trip.zpost";
  testing::write_file(pkg / "manifest.json", R"({"packageKind": "post", "title": "Trip"})");
  // A picture of the workspace is drawn; one outside every allowed folder is not.
  const fs::path inside = root.parent_path() / "pics" / "blue.png";
  const fs::path outside = env.root() / "outside" / "green.png";
  testing::write_file(inside, testing::solid_png_bytes(240, 120, 0, 0, 255));
  testing::write_file(outside, testing::solid_png_bytes(240, 120, 0, 255, 0));
  testing::write_file(
      pkg / "content.md",
      "# Day one on the coast\n\nWe walked along the shore for hours and watched the boats come in.\n\n"
      "<img src=\"file://" +
          inside.string() + "\"> <img src=\"file://" + outside.string() +
          "\">\n\n"
          "<img src=\"" +
          origin + "/block.png\"><link rel=\"stylesheet\" href=\"" + origin +
          "/style.css\">\n\n"
          "<script>document.documentElement.style.background = 'red'; document.body.style.background = 'red';</script>\n\n"
          "## Day two\n\nThe market opened early.");
  testing::write_file(pkg / "masters" / "evil.master.html",
                      "<div class=\"rb-zone rb-zone-title\">{{zone:title}}</div>"
                      "<div class=\"rb-zone rb-zone-body\">{{zone:body}}</div>"
                      "<img src=\"" +
                          origin +
                          "/master.png\">"
                          "<div style=\"width:10px;height:10px;background:url(" +
                          origin +
                          "/bg.png)\"></div>"
                          "<iframe src=\"" +
                          origin +
                          "/frame\"></iframe>"
                          "<link rel=\"preconnect\" href=\"" +
                          origin + "\"><link rel=\"dns-prefetch\" href=\"" + origin +
                          "\">"
                          "<link rel=\"prefetch\" href=\"" +
                          origin +
                          "/prefetch\">"
                          "<link rel=\"preload\" as=\"image\" href=\"" +
                          origin +
                          "/preload.png\">"
                          "<a href=\"" +
                          origin + "/away\" ping=\"" + origin +
                          "/ping\">away</a>"
                          "<meta http-equiv=\"refresh\" content=\"0; url=" +
                          origin +
                          "/away\">"
                          "<script>document.querySelector('.rb-page-host').style.background = 'red';"
                          "document.body.style.background = 'red'; new Image().src = '" +
                          origin + "/script.png';</script>");

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=richpost");
  const int connections = server.stop();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the 图文 tab is not checked";
  ASSERT_TRUE(result["reflowed"].is_number()) << line;
  const size_t pages = result["reflowed"].get<size_t>();
  ASSERT_GE(pages, 1u) << line;
  EXPECT_EQ(result["applied"], Json(std::vector<std::string>(pages, "evil"))) << line;
  EXPECT_EQ(result["drawn"], true) << line;
  EXPECT_EQ(result["previewShown"], true) << line;
  ASSERT_EQ(result["first"].size(), pages) << line;
  // The theme's cover frame may change the page count.
  ASSERT_GE(result["afterTheme"].size(), 1u) << line;
  const size_t themed_pages = result["afterTheme"].size();
  for (const char* step : {"first", "afterTheme"}) {
    for (const Json& page : result[step]) {
      EXPECT_EQ(page["width"], 1080) << step << " " << line;
      EXPECT_EQ(page["height"], 1440) << step << " " << line;
      EXPECT_GT(page["unlike"].get<int>(), 100) << step << ": blank page " << line;
      EXPECT_EQ(page["red"], 0) << step << ": a script painted the page " << line;
    }
  }
  EXPECT_EQ(connections, 0) << "a drawn page connected to the server";
  int blue = 0, green = 0;
  for (const Json& page : result["first"]) {
    blue += page["blue"].get<int>();
    green += page["green"].get<int>();
  }
  EXPECT_GT(blue, 500) << "the workspace's picture is missing " << line;
  EXPECT_EQ(green, 0) << "a picture outside the allowed folders was drawn " << line;

  EXPECT_EQ(result["mintListed"], true) << line;
  EXPECT_GE(result["swatches"].get<int>(), 3) << line;
  EXPECT_EQ(result["redrawn"], true) << line;
  EXPECT_EQ(read_json_or_default(pkg / "manifest.json", nullptr)["richpostThemeId"], "crossroads-mint");
  EXPECT_NE(result["first"][0]["corner"], result["afterTheme"][0]["corner"]) << line;

  EXPECT_EQ(result["cardPreview"], true) << line;
  EXPECT_TRUE(is_png(testing::read_file(pkg / "previews" / "card-first-page.png"))) << line;

  EXPECT_EQ(result["noPathNotice"], "请先选择导出位置") << line;
  ASSERT_TRUE(result["refusedNotice"].is_string()) << line;
  EXPECT_FALSE(result["refusedNotice"].get<std::string>().empty()) << line;
  EXPECT_FALSE(fs::exists(pkg / "manifest.json" / "trip.zip"));
  EXPECT_EQ(result["exported"], true) << line;
  const fs::path archive = root / "trip-export.zip";
  auto members = testing::zip_members(archive);
  ASSERT_EQ(members.size(), themed_pages) << line;
  for (size_t i = 0; i < members.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03zu.png", i + 1);
    EXPECT_EQ(members[i].first, name);
    EXPECT_TRUE(is_png(members[i].second)) << members[i].first;
    EXPECT_EQ(testing::picture_size(members[i].second).value().width, 1080);
  }
  EXPECT_EQ(result["imageSaved"], true) << line;
  EXPECT_TRUE(is_png(testing::read_file(root / "trip-export-page-001.png"))) << line;

  // The page plan's pickers and a block moved to page 2 apply a corrected plan.
  EXPECT_EQ(result["templateNotice"], "第 1 页改用模板“引语”") << line;
  EXPECT_EQ(result["masterNotice"], "第 1 页改用母版“结尾”") << line;
  ASSERT_TRUE(result["moved"].is_string()) << line;
  EXPECT_EQ(result["movedTo"], 1) << line;
  Json plan = read_json_or_default(pkg / "richpost-page-plan.json", nullptr);
  EXPECT_EQ(plan["source"], "ui-corrected");
  EXPECT_EQ(plan["pages"][0]["template"], "quote") << plan.dump();
  EXPECT_EQ(plan["pages"][0]["master"], "ending") << plan.dump();
  Json& second = plan["pages"][1]["blockIds"];
  EXPECT_NE(std::find(second.begin(), second.end(), result["moved"]), second.end()) << plan.dump();
  EXPECT_EQ(result["fontShown"], true) << line;
  EXPECT_EQ(result["fontScale"], 1.2) << line;
  EXPECT_EQ(read_json_or_default(pkg / "manifest.json", nullptr)["richpostTypography"]["fontScale"], 1.2);
}

// Where a page's text lies against its card: the card is the page's light
// part (its bounding box), the text its dark pixels.
struct CardCheck {
  int dark = 0;
  // Dark pixels outside the card or within `margin` of its edge.
  int off_card = 0;
};

CardCheck check_card(const testing::DecodedPicture& page, int margin) {
  int left = page.width, top = page.height, right = -1, bottom = -1;
  auto at = [&](int x, int y) { return &page.rgb[(size_t(y) * size_t(page.width) + size_t(x)) * 3]; };
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* p = at(x, y);
      if (std::min({p[0], p[1], p[2]}) < 225) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  CardCheck check;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* p = at(x, y);
      if (std::max({p[0], p[1], p[2]}) >= 100) continue;
      ++check.dark;
      if (x < left + margin || x > right - margin || y < top + margin || y > bottom - margin) ++check.off_card;
    }
  }
  return check;
}

TEST(RichpostWindow, ExportedPagesKeepTheirTextOnTheCard) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path root = env.home() / ".zarvo" / "spaces" / "default" / "manuscripts";
  const fs::path pkg = root / "trip.zpost";
  testing::write_file(pkg / "manifest.json", R"({"packageKind": "post", "title": "Trip"})");
  std::string text = "# 海边的第一天\n\n";
  for (int i = 1; i <= 9; ++i)
    text += "## 第 " + std::to_string(i) +
            " 段路\n\n我们沿着海岸走了几个小时，看着渔船一艘一艘地回港，"
            "海风把沙子吹到脚边，远处的灯塔慢慢亮了起来。午后的阳光很暖，沿路的小店卖着刚晒好的鱼干和椰子水，"
            "孩子们在浅滩上追着浪花跑。\n\n";
  testing::write_file(pkg / "content.md", text);
  testing::write_file(pkg / "masters" / "evil.master.html",
                      "<div class=\"rb-zone rb-zone-title\">{{zone:title}}</div>"
                      "<div class=\"rb-zone rb-zone-body\">{{zone:body}}</div>");

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=richpost");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  ASSERT_TRUE(run.result.is_object()) << run.output << run.errors;
  if (run.result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the 图文 tab is not checked";
  ASSERT_EQ(run.result["exported"], true) << run.line;

  // The cover, the body pages and the ending of the theme "crossroads-mint".
  auto members = testing::zip_members(root / "trip-export.zip");
  ASSERT_GE(members.size(), 3u) << run.line;
  for (const auto& [name, bytes] : members) {
    auto page = testing::decode_picture(bytes);
    ASSERT_TRUE(page.has_value()) << name;
    const CardCheck check = check_card(*page, 16);
    EXPECT_GT(check.dark, 1000) << name << ": no text drawn";
    EXPECT_EQ(check.off_card, 0) << name << ": text off its card or touching its edge";
  }
}

}  // namespace
}  // namespace zarvo
