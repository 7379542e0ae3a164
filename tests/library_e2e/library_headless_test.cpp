// The subject, media and cover libraries through `zarvo --headless`, with an
// image service on 127.0.0.1 standing behind the official address: the
// library's files and catalogs in their forms, refusals, covers generated,
// failed and drawn as placeholders, templates, and no key in any log.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "app_state/app_store.h"
#include "helpers/text_encodings.h"
#include "support/headless_child.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr char kImageKey[] = "sk-image-key-never-logged-7d1";

Json ask(testing::HeadlessChild& child, int id, const char* channel, const Json& payload) {
  Json request{{"id", id}, {"cmd", "ipc_invoke"}, {"args", {{"channel", channel}, {"payload", payload}}}};
  std::string line = request.dump() + "\n";
  EXPECT_EQ(::write(child.in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string text;
  char c;
  while (read(child.out, &c, 1) == 1) {
    if (c != '\n') {
      text.push_back(c);
      continue;
    }
    Json value = Json::parse(text, nullptr, false);
    text.clear();
    if (value.is_object() && value.contains("id") && value["id"] == id) return value;
  }
  ADD_FAILURE() << "no reply to " << channel;
  return Json();
}

struct ImageService {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<Json> bodies;
  bool fail = false;
  ImageService() {
    server.Post("/zarvo/v1/images/generations", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      bodies.push_back(Json::parse(req.body));
      if (fail) {
        res.status = 500;
        res.set_content(R"({"error":{"message":"image backend down"}})", "application/json");
      } else {
        res.set_content(Json{{"data", {{{"b64_json", encode_base64(testing::png_bytes(6, 8, 5))}}}}}.dump(),
                        "application/json");
      }
    });
    port = testing::serve_on_loopback(server, thread);
  }
  ~ImageService() {
    server.stop();
    thread.join();
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return bodies.size();
  }
};

std::string all_text_below(const fs::path& dir) {
  std::string out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) out += testing::read_file(it->path());
  return out;
}

TEST(LibraryHeadless, SubjectsMediaCoversAndTemplatesFromOutside) {
  testing::TempEnv env;
  ImageService images;
  std::string base = "http://127.0.0.1:" + std::to_string(images.port);
  AppStore store = testing::initial_local_store();
  store.settings["zarvo_official_base_url"] = base;
  store.settings["image_endpoint"] = base + "/zarvo/v1";
  store.settings["image_api_key"] = kImageKey;
  store.settings["image_model"] = "image-model";
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  fs::path root = env.home() / ".zarvo" / "spaces" / "default";
  fs::path media = root / "media";
  testing::write_png(media / "imports" / "a.png", 8, 6, 1);
  testing::write_png(env.root() / "outside" / "b.png", 8, 6, 2);
  Json prepared = Json::array({{{"id", "a"},
                                {"source", "imported"},
                                {"createdAt", "2024"},
                                {"updatedAt", "2024"},
                                {"absolutePath", (media / "imports" / "a.png").string()}},
                               {{"id", "b"},
                                {"source", "imported"},
                                {"createdAt", "2025"},
                                {"updatedAt", "2025"},
                                {"absolutePath", (env.root() / "outside" / "b.png").string()}}});
  testing::write_file(media / "catalog.json", Json{{"assets", prepared}, {"version", 1}}.dump());
  testing::write_file(root / "manuscripts" / "post" / "manifest.json", "{}");

  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  auto value = [&](const char* channel, const Json& payload) { return ask(child, id++, channel, payload)["value"]; };

  // Categories and subjects, with a picture written into the subject's folder.
  std::string brand_cat = value("subjects:categories:create", {{"name", "品牌"}})["category"]["id"];
  std::string product_cat = value("subjects:categories:create", {{"name", "商品"}})["category"]["id"];
  const std::string photo = testing::jpeg_bytes(10, 6, 1);
  Json brand = value("subjects:create",
                     {{"id", "acme"},
                      {"name", "Acme"},
                      {"categoryId", brand_cat},
                      {"images", {{{"dataUrl", testing::data_url("image/jpeg", photo)}, {"name", "photo.PNG"}}}}});
  EXPECT_EQ(brand["subject"]["imagePaths"], Json::array({"image-1-photo.jpg"}));
  EXPECT_EQ(testing::read_file(root / "assets" / "acme" / "image-1-photo.jpg"), photo);
  value("subjects:create", {{"id", "cup"}, {"name", "Cup"}, {"categoryId", product_cat}, {"brandId", "acme"}});
  EXPECT_EQ(value("subjects:update",
                  {{"id", "acme"}, {"name", "Acme"}, {"categoryId", product_cat}, {"brandId", "acme"}})["error"],
            "商品不能绑定自身为品牌");
  EXPECT_EQ(value("subjects:update", {{"id", "cup"}, {"name", "Cup"}, {"brandId", "acme"}})["error"],
            "只有商品资产可以绑定品牌");
  Json absolute = value("subjects:update", {{"id", "cup"},
                                            {"name", "Cup"},
                                            {"categoryId", product_cat},
                                            {"images", {{{"relativePath", "/home/u/.ssh/id_rsa"}}}}});
  EXPECT_EQ(absolute["subject"]["imagePaths"], Json::array());
  Json catalog = Json::parse(testing::read_file(root / "assets" / "catalog.json"));
  ASSERT_EQ(catalog["subjects"].size(), 2u);
  EXPECT_EQ(catalog["subjects"][0].size(), 15u);
  EXPECT_TRUE(catalog["subjects"][1]["brandId"].is_null());
  EXPECT_EQ(Json::parse(testing::read_file(root / "assets" / "categories.json"))["categories"].size(), 2u);
  EXPECT_EQ(value("subjects:delete", {{"id", "cup"}})["success"], true);
  EXPECT_EQ(value("subjects:delete", {{"id", "acme"}})["success"], true);
  EXPECT_FALSE(fs::exists(root / "assets" / "acme"));

  // The media library over the prepared catalog; an outside file is not opened.
  Json listed = value("media:list", Json());
  ASSERT_EQ(listed["assets"].size(), 2u);
  EXPECT_EQ(listed["assets"][0]["id"], "b");
  // A record naming a file outside the workspace holds no file of the library.
  EXPECT_EQ(value("media:open", {{"assetId", "b"}}),
            (Json{{"success", false}, {"error", "媒体资产没有可打开的文件路径"}}));
  EXPECT_EQ(value("media:update", {{"assetId", "a"}, {"title", "T"}})["asset"]["title"], "T");
  EXPECT_EQ(value("media:bind", {{"assetId", "a"},
                                 {"manuscriptPath", "post"},
                                 {"role", "cover"}})["state"]["bindings"]["media"][0]["role"],
            "cover");
  EXPECT_EQ(value("media:delete", {{"assetId", "b"}})["success"], true);
  EXPECT_EQ(Json::parse(testing::read_file(media / "catalog.json"))["assets"].size(), 1u);

  // Covers: two images with four references, then a failing service, then placeholders.
  std::vector<std::string> references;
  for (uint8_t seed = 1; seed <= 5; ++seed)
    references.push_back(testing::data_url("image/png", testing::png_bytes(4, 4, seed)));
  Json covers = value("cover:generate", {{"count", 2},
                                         {"templateImage", references[0]},
                                         {"baseImage", references[1]},
                                         {"referenceImages", {references[2], references[3], references[4]}}});
  ASSERT_EQ(covers["assets"].size(), 2u);
  ASSERT_EQ(images.count(), 2u);
  EXPECT_EQ(images.bodies[0]["aspectRatio"], "3:4");
  EXPECT_EQ(images.bodies[0]["images"], Json(std::vector<std::string>(references.begin(), references.begin() + 4)));
  EXPECT_NE(images.bodies[0]["prompt"].get<std::string>().find("图1是我想学习的封面图风格"), std::string::npos);
  EXPECT_EQ(testing::picture_size(
                testing::read_file(root / "cover" / covers["assets"][1]["relativePath"].get<std::string>())),
            (testing::PictureSize{6, 8}));
  EXPECT_EQ(Json::parse(testing::read_file(root / "cover" / "catalog.json"))["assets"].size(), 2u);
  images.fail = true;
  Json failed = ask(child, id++, "cover:generate", Json::object());
  EXPECT_EQ(failed["ok"], false);
  EXPECT_TRUE(failed["error"].get<std::string>().starts_with("封面生成请求失败：")) << failed;
  Json drawn = value("cover:generate", {{"count", 2}, {"allowPlaceholderFallback", true}});
  ASSERT_EQ(drawn["assets"].size(), 2u);
  EXPECT_NE(testing::read_file(root / "cover" / drawn["assets"][0]["relativePath"].get<std::string>()).find("<svg"),
            std::string::npos);
  EXPECT_EQ(value("cover:list", Json())["assets"].size(), 4u);

  // Templates; a link-local template image is refused before any request.
  Json saved = value("cover:templates:save", {{"name", "春季"}, {"count", 3}});
  EXPECT_EQ(saved["template"]["count"], 3);
  Json link_local = ask(child, id++, "cover:save-template-image", {{"imageSource", "http://169.254.169.254/a.png"}});
  EXPECT_EQ(link_local["ok"], false) << link_local;
  EXPECT_EQ(value("cover:templates:list", Json())["templates"].size(), 1u);

  testing::HeadlessRun run = testing::finish_headless(child);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(all_text_below(env.app_data() / "logs").find(kImageKey), std::string::npos);
  EXPECT_EQ(run.out.find(kImageKey), std::string::npos);
}

}  // namespace
}  // namespace zarvo
