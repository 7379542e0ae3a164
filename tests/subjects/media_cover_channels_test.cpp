// The media library and cover channels over a real workspace: list order,
// update, bind, delete and import over prepared catalogs and files, opening
// only confined paths, and cover generation against an image service on
// 127.0.0.1 that stands behind the official address.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commands/knowledge/cover_channels.h"
#include "commands/system/desktop_services.h"
#include "file_refs/file_confinement.h"
#include "helpers/folder_files.h"
#include "media/cover_assets.h"
#include "media/cover_template_record.h"
#include "records/record.h"
#include "../agent_host/fake_program.h"
#include "support/checked_downloads.h"
#include "media/media_catalog.h"
#include "support/loopback_server.h"
#include "support/parent_exchange.h"
#include "support/file_times.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "helpers/text_encodings.h"
#include "helpers/file_hash.h"
#include "support/test_app_state.h"
#include "records/work_item_records.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::data_url;
using testing::PictureSize;
using testing::picture_size;
using testing::write_file;
using testing::write_png;

// Records what the channels hand to the system's opener and which files the
// dialog "chooses".
struct DesktopRecorder {
  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<std::string> chosen;
};

DesktopRecorder& recorder() {
  static DesktopRecorder r;
  return r;
}

void install_recording_desktop() {
  DesktopServices services;
  services.open_target = [](const std::string& target) -> Status {
    std::lock_guard lock(recorder().mutex);
    recorder().opened.push_back(target);
    return ok_status();
  };
  services.open_file_dialog = [](const std::string&, bool, bool) -> Result<std::vector<std::string>> {
    std::lock_guard lock(recorder().mutex);
    return recorder().chosen;
  };
  install_desktop_services(services);
}

class LibraryChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    install_recording_desktop();
    recorder().opened.clear();
    recorder().chosen.clear();
    state = testing::make_test_app_state(env, settings());
    root = workspace_root(*state).value();
  }
  virtual Json settings() { return Json::object(); }
  Json call(std::string_view channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? answer.value() : Json();
  }
  std::string failed(std::string_view channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_FALSE(answer.ok()) << channel;
    return answer.ok() ? "" : answer.error();
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
};

Json catalog_entry(const std::string& id, const std::string& created, const fs::path& file) {
  return Json{{"id", id},
              {"source", "imported"},
              {"createdAt", created},
              {"updatedAt", created},
              {"absolutePath", file.string()},
              {"relativePath", "imports/" + file.filename().string()}};
}

TEST_F(LibraryChannels, MediaListUpdateBindAndDeleteOverAPreparedCatalog) {
  fs::path media = root / "media";
  write_png(media / "imports" / "a.png", 8, 6, 1);
  write_png(media / "imports" / "b.png", 8, 6, 2);
  write_png(media / "imports" / "c.png", 8, 6, 3);
  Json entries = Json::array({catalog_entry("a", "2024-01-01T00:00:00Z", media / "imports" / "a.png"),
                              catalog_entry("b", "2025-01-01T00:00:00Z", media / "imports" / "b.png"),
                              catalog_entry("c", "2024-01-01T00:00:00Z", media / "imports" / "c.png")});
  write_file(media / "catalog.json", Json{{"assets", entries}, {"version", 1}}.dump());

  Json listed = call("media:list", Json());
  std::vector<std::string> ids;
  for (const auto& a : listed["assets"]) ids.push_back(a["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c"}));

  Json updated = call("media:update", {{"assetId", "a"}, {"title", " T "}, {"prompt", "p"}});
  EXPECT_EQ(updated["asset"]["title"], "T");
  EXPECT_EQ(updated["asset"]["updatedAt"].get<std::string>().back(), 'Z');
  EXPECT_TRUE(call("media:update", {{"assetId", "a"}})["asset"]["title"].is_null());
  EXPECT_EQ(call("media:update", {{"assetId", "zz"}})["error"], "媒体资产不存在");

  // A package takes the binding into its "bindings.json"; a role in capitals is lower-cased.
  fs::path package = root / "manuscripts" / "post";
  write_file(package / "manifest.json", "{}");
  Json bound = call("media:bind", {{"assetId", "b"}, {"manuscriptPath", "post"}, {"role", "IMAGE"}});
  EXPECT_EQ(bound["asset"]["boundManuscriptPath"], "post");
  Json bindings = read_json_file(package / "bindings.json").value();
  EXPECT_EQ(bindings["media"],
            Json::array({{{"id", "b"}, {"order", 0}, {"role", "gallery"}, {"source", "media-library"}}}));
  EXPECT_EQ(bound["state"]["bindings"], bindings);
  call("media:bind", {{"assetId", "b"}, {"manuscriptPath", "post"}, {"role", "cover"}});
  EXPECT_EQ(read_json_file(package / "bindings.json").value()["media"][0]["role"], "cover");
  EXPECT_EQ(read_json_file(package / "bindings.json").value()["media"].size(), 1u);
  EXPECT_FALSE(call("media:bind", {{"assetId", "a"}, {"manuscriptPath", "post"}}).contains("state"));
  EXPECT_EQ(failed("media:bind", {{"assetId", "a"}, {"manuscriptPath", "/etc"}, {"role", "cover"}}),
            "Path is outside manuscripts root");

  EXPECT_EQ(call("media:delete", {{"assetId", "c"}})["success"], true);
  EXPECT_EQ(call("media:delete", {{"assetId", "c"}})["error"], "媒体资产不存在");
  auto on_disk = read_json_file(media / "catalog.json").value();
  EXPECT_EQ(on_disk["assets"].size(), 2u);
  EXPECT_EQ(on_disk["assets"][0].size(), 24u);
  EXPECT_TRUE(fs::exists(media / "imports" / "c.png"));
}

TEST_F(LibraryChannels, OpeningKeepsToConfinedPathsAndImportReusesByDigest) {
  fs::path media = root / "media";
  const std::string in_bytes = write_png(media / "imports" / "in.png", 12, 9, 1);
  write_file(env.root() / "outside" / "secret.txt", "s");
  Json entries = Json::array({catalog_entry("in", "1", media / "imports" / "in.png"),
                              catalog_entry("out", "2", env.root() / "outside" / "secret.txt")});
  write_file(media / "catalog.json", Json{{"assets", entries}, {"version", 1}}.dump());
  call("media:list", Json());
  EXPECT_EQ(call("media:open", {{"assetId", "out"}}), (Json{{"success", false}, {"error", "路径超出允许的目录"}}));
  EXPECT_EQ(call("media:open", {{"assetId", "in"}})["success"], true);
  EXPECT_EQ(recorder().opened, (std::vector<std::string>{(media / "imports" / "in.png").string()}));

  EXPECT_EQ(call("media:import-files", Json())["error"], "未选择文件");
  write_file(env.root() / "pick" / "same.png", in_bytes);
  const std::string fresh = write_png(env.root() / "pick" / "new.png", 12, 9, 2);
  recorder().chosen = {(env.root() / "pick" / "same.png").string(), (env.root() / "pick" / "new.png").string()};
  Json imported = call("media:import-files", Json());
  EXPECT_EQ(imported["imported"], 1);
  EXPECT_EQ(imported["reused"], 1);
  EXPECT_EQ(imported["assets"][0]["id"], "in");
  EXPECT_EQ(imported["assets"][1]["title"], "new.png");
  EXPECT_EQ(imported["assets"][1]["relativePath"].get<std::string>().rfind("imports/", 0), 0u);
  EXPECT_EQ(imported["assets"][1]["mimeType"], "image/png");
  EXPECT_EQ(testing::read_file(imported["assets"][1]["absolutePath"].get<std::string>()), fresh);
  EXPECT_EQ(read_json_file(media / "catalog.json").value()["assets"].size(), 3u);

  recorder().chosen = {(env.root() / "pick" / "missing.png").string()};
  EXPECT_FALSE(dispatch_ipc_channel(*state, "media:import-files", Json()).ok());
  EXPECT_EQ(read_json_file(media / "catalog.json").value()["assets"].size(), 3u);
}

// A link the agent's commands leave in place of the import folder leads the
// person's import nowhere: refused with the reason, nothing copied through it.
TEST_F(LibraryChannels, ALinkInPlaceOfTheImportFolderIsRefused) {
  const fs::path outside = env.root() / "outside";
  fs::create_directories(outside);
  fs::remove_all(root / "media" / "imports");
  fs::create_directory_symlink(outside, root / "media" / "imports");
  write_png(env.root() / "pick" / "new.png", 12, 9, 3);
  recorder().chosen = {(env.root() / "pick" / "new.png").string()};
  auto refused = dispatch_ipc_channel(*state, "media:import-files", Json());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("是一个链接"), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_symlink(root / "media" / "imports"));
}

// The opener's guard stands on the library's roads too: a program or a
// desktop entry the library names is never handed to the system's opener
// (it would run it), a picture is.
TEST_F(LibraryChannels, OpenersAreNeverHandedAProgramOrADesktopEntry) {
  fs::path media = root / "media";
  write_png(media / "imports" / "shown.png", 8, 6, 1);
  write_file(media / "imports" / "run.png", "#!/bin/sh\ntouch ran\n");
  fs::permissions(media / "imports" / "run.png", fs::perms::owner_all);
  write_file(media / "imports" / "start.desktop", "[Desktop Entry]\nExec=touch ran\n");
  Json entries = Json::array({catalog_entry("shown", "1", media / "imports" / "shown.png"),
                              catalog_entry("run", "2", media / "imports" / "run.png"),
                              catalog_entry("entry", "3", media / "imports" / "start.desktop")});
  write_file(media / "catalog.json", Json{{"assets", entries}, {"version", 1}}.dump());
  write_png(root / "cover" / "shown.png", 8, 6, 2);
  write_file(root / "cover" / "run.png", "#!/bin/sh\ntouch ran\n");
  fs::permissions(root / "cover" / "run.png", fs::perms::owner_all);
  write_file(root / "cover" / "start.desktop", "[Desktop Entry]\nExec=touch ran\n");
  Json covers = Json::array();
  for (const char* name : {"shown.png", "run.png", "start.desktop"})
    covers.push_back(Json{{"id", std::string("cover-") + name}, {"relativePath", name}, {"updatedAt", "1"}});
  write_file(root / "cover" / "catalog.json", Json{{"assets", covers}, {"version", 1}}.dump());
  call("media:list", Json());
  call("cover:list", Json());

  struct Case {
    const char* channel;
    const char* id;
    const char* refusal;  // empty: opened
  };
  const Case cases[] = {
      {"media:open", "shown", ""},
      {"media:open", "run", "refusing to open an executable file"},
      {"media:open", "entry", "refusing to open an executable file"},
      {"cover:open", "cover-shown.png", ""},
      {"cover:open", "cover-run.png", "refusing to open an executable file"},
      {"cover:open", "cover-start.desktop", "refusing to open an executable file"},
  };
  for (const Case& c : cases) {
    recorder().opened.clear();
    Json answer = call(c.channel, {{"assetId", c.id}});
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(answer["success"], true) << c.channel << " " << c.id << ": " << answer;
      EXPECT_EQ(recorder().opened.size(), 1u) << c.channel << " " << c.id;
    } else {
      EXPECT_EQ(answer["success"], false) << c.channel << " " << c.id << ": " << answer;
      EXPECT_NE(answer.value("error", "").find(c.refusal), std::string::npos)
          << c.channel << " " << c.id << ": " << answer;
      EXPECT_TRUE(recorder().opened.empty()) << c.channel << " " << c.id;
    }
  }
}

// An import reuses a record only for a file that holds the chosen bytes now:
// a chosen file changed since its last import is imported again; a library
// file rewritten under its name is found by what it holds now; a record
// whose file was removed is not reused.
TEST_F(LibraryChannels, ImportReusesOnlyFilesHoldingTheChosenBytes) {
  const fs::path chosen = env.root() / "pick" / "clip.bin";
  auto bytes = [](char c) { return std::string(64 * 1024, c); };
  write_file(chosen, bytes('a'));
  recorder().chosen = {chosen.string()};
  auto import = [&] { return call("media:import-files", Json()); };
  Json made = import();
  ASSERT_EQ(made["imported"], 1);
  const std::string first_id = made["assets"][0]["id"];
  const fs::path first_copy = made["assets"][0]["absolutePath"].get<std::string>();
  EXPECT_EQ(import()["assets"][0]["id"], first_id);

  // The chosen file changes after its copy was made.
  testing::rewrite_keeping_times(chosen, bytes('b'));
  Json again = import();
  EXPECT_EQ(again["imported"], 1) << again;
  EXPECT_NE(again["assets"][0]["id"], first_id);
  EXPECT_EQ(again["assets"][0]["contentHash"], sha256_text_hex(bytes('b')));
  const fs::path second_copy = again["assets"][0]["absolutePath"].get<std::string>();
  EXPECT_EQ(testing::read_file(second_copy), bytes('b'));
  EXPECT_EQ(testing::read_file(first_copy), bytes('a'));

  // A library file rewritten under the same name and size holds new bytes:
  // choosing those bytes finds that record.
  testing::rewrite_keeping_times(first_copy, bytes('c'));
  write_file(env.root() / "pick" / "other.bin", bytes('c'));
  recorder().chosen = {(env.root() / "pick" / "other.bin").string()};
  Json found = import();
  EXPECT_EQ(found["reused"], 1) << found;
  EXPECT_EQ(found["assets"][0]["id"], first_id);

  // A record whose file is gone is passed over: the bytes are copied again.
  fs::remove(second_copy);
  recorder().chosen = {chosen.string()};
  Json copied = import();
  EXPECT_EQ(copied["imported"], 1) << copied;
  EXPECT_EQ(testing::read_file(copied["assets"][0]["absolutePath"].get<std::string>()), bytes('b'));
  EXPECT_EQ(read_json_file(root / "media" / "catalog.json").value()["assets"].size(), 3u);
}

TEST(CoverPrompt, FollowsTheRequestLines) {
  Json payload = Json::parse(R"({"templateImage":"X","referenceImages":["X","Y","X","Z","W"],"templateName":"T",
      "titles":[{"text":" A "},{"text":"B","type":"sub"},{"type":"only"}],"promptSwitches":{"learnTypography":false}})");
  std::string prompt = build_cover_prompt(payload);
  EXPECT_NE(prompt.find("\n当前使用模板：T。\n"), std::string::npos);
  EXPECT_NE(prompt.find("不要随意偏离核心信息。main：A / sub：B"), std::string::npos);
  EXPECT_EQ(prompt.substr(prompt.rfind('\n') + 1), "额外生成约束：尽量学习模板图的主辅色与整体色彩氛围。");
  Json input = build_cover_generation_input(payload, prompt);
  EXPECT_EQ(input["referenceImages"], Json::array({"X", "Y", "X", "Z"}));
  EXPECT_TRUE(input["quality"].is_null());

  Json brief = Json::parse(R"({"titleMode":"prompt","titles":[{"text":"A"}],"templateImage":"  ",
      "promptSwitches":{"beautifyFace":true}})");
  std::string brief_prompt = build_cover_prompt(brief);
  EXPECT_EQ(brief_prompt.find("main：A"), std::string::npos);
  EXPECT_NE(brief_prompt.find("当前没有参考图"), std::string::npos);
  EXPECT_EQ(brief_prompt.substr(brief_prompt.rfind('\n') + 1), "额外生成约束：人物允许轻度自然美颜，但不能失真。");
  EXPECT_FALSE(build_cover_generation_input(brief, brief_prompt).contains("referenceImages"));

  struct CountCase {
    Json count;
    int64_t want;
  } counts[] = {{0, 1}, {-3, 1}, {9, 4}, {2.5, 1}, {"2", 1}, {3, 3}, {Json(18446744073709551615ull), 1}};
  for (const auto& c : counts) EXPECT_EQ(cover_request_count(Json{{"count", c.count}}), c.want) << c.count.dump();
}

// The image service: answers each generation with a 6 x 8 PNG, or with 500.
struct FakeImageService {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<Json> bodies;
  std::vector<std::string> authorizations;
  bool fail = false;
  FakeImageService() {
    server.Post("/zarvo/v1/images/generations", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      bodies.push_back(Json::parse(req.body));
      authorizations.push_back(req.get_header_value("Authorization"));
      if (fail) {
        res.status = 500;
        res.set_content(R"({"error":"boom"})", "application/json");
        return;
      }
      std::string picture = testing::png_bytes(6, 8, 5);
      res.set_content(Json{{"data", {{{"b64_json", encode_base64(picture)}}}}}.dump(), "application/json");
    });
    port = testing::serve_on_loopback(server, thread);
  }
  ~FakeImageService() {
    server.stop();
    thread.join();
  }
};

class CoverGeneration : public LibraryChannels {
 protected:
  Json settings() override {
    std::string base = "http://127.0.0.1:" + std::to_string(service.port);
    return Json{{settings_key::kOfficialBaseUrl, base},
                {settings_key::kImageEndpoint, base + "/zarvo/v1"},
                {settings_key::kImageApiKey, "sk-cover-secret"},
                {settings_key::kImageModel, "img-model"}};
  }
  FakeImageService service;
};

TEST_F(CoverGeneration, TwoImagesWithFourReferencesAreSavedRecordedAndCatalogued) {
  const std::string local = write_png(root / "media" / "ref.png", 10, 10, 1);
  const std::string picture[] = {data_url("image/png", testing::png_bytes(4, 4, 2)),
                                 data_url("image/png", testing::png_bytes(4, 4, 3)),
                                 data_url("image/jpeg", testing::jpeg_bytes(4, 4, 4)),
                                 data_url("image/png", testing::png_bytes(4, 4, 5))};
  Json payload{{"count", 2},
               {"templateImage", picture[0]},
               {"baseImage", (root / "media" / "ref.png").string()},
               {"referenceImages", {picture[1], picture[2], picture[3]}},
               {"titles", {{{"text", "Hello"}}}}};
  Json answer = call("cover:generate", payload);
  ASSERT_EQ(answer["assets"].size(), 2u);
  EXPECT_EQ(answer["assets"][0]["title"], "Cover 1");
  EXPECT_EQ(answer["assets"][1]["title"], "Cover 2");
  EXPECT_TRUE(answer["assets"][0]["provider"].is_null());
  ASSERT_EQ(service.bodies.size(), 2u);
  const Json& body = service.bodies[0];
  EXPECT_EQ(body["aspectRatio"], "3:4");
  EXPECT_EQ(body["n"], 1);
  EXPECT_EQ(body["response_format"], "b64_json");
  EXPECT_EQ(body["model"], "img-model");
  // The first four references in order; the local picture goes as a data URL.
  EXPECT_EQ(body["images"], Json::array({picture[0], data_url("image/png", local), picture[1], picture[2]}));
  EXPECT_EQ(body["prompt"].get<std::string>(), build_cover_prompt(payload));
  EXPECT_EQ(service.authorizations[0], "Bearer sk-cover-secret");
  fs::path first = root / "cover" / answer["assets"][0]["relativePath"].get<std::string>();
  EXPECT_EQ(picture_size(testing::read_file(first)), (PictureSize{6, 8}));
  Json catalog = read_json_file(root / "cover" / "catalog.json").value();
  EXPECT_EQ(catalog["version"], 1);
  EXPECT_EQ(catalog["assets"].size(), 2u);
  EXPECT_EQ(catalog["assets"][0].size(), 14u);
  auto items = with_store(*state, [](const AppStore& store) { return store_list<WorkItemRecord>(store); }).value();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back().type, "cover-generation");
  EXPECT_EQ(call("cover:list", Json())["assets"].size(), 2u);

  // An outside reference is never read or sent.
  write_png(env.root() / "outside" / "k.png", 4, 4, 6);
  Json outside{{"baseImage", (env.root() / "outside" / "k.png").string()}};
  EXPECT_EQ(failed("cover:generate", outside).rfind("封面生成请求失败：", 0), 0u);
  EXPECT_EQ(service.bodies.size(), 2u);
}

// The model's shell exchanges the folder of a cover's base picture with a
// link to a private folder (renameat2 RENAME_EXCHANGE) while covers are
// made: the picture goes to the service only as the file judged, so no
// request the service received holds the private file.
TEST_F(CoverGeneration, AReferenceIsSentOnlyFromTheFileJudged) {
  const fs::path folder = root / "pdir";
  const fs::path private_folder = env.root() / "dot-ssh";
  write_png(folder / "id_test.png", 4, 4, 7);
  testing::write_file(private_folder / "id_test.png", testing::kPrivateKeyText);
  const Json payload{{"baseImage", (folder / "id_test.png").string()}};
  {
    testing::ParentFolderExchange exchange(folder, private_folder);
    for (int i = 0; i < 60; ++i) (void)dispatch_ipc_channel(*state, "cover:generate", payload);
    exchange.stop();
  }
  std::lock_guard lock(service.mutex);
  int leaked = 0;
  for (const Json& body : service.bodies)
    if (testing::holds_marker(body.dump(), testing::kPrivateMarker)) ++leaked;
  std::cout << "requests=" << service.bodies.size() << " leaked=" << leaked << "\n";
  EXPECT_EQ(leaked, 0) << "of " << service.bodies.size() << " requests";
}

TEST_F(CoverGeneration, FailuresAndPlaceholders) {
  service.fail = true;
  EXPECT_EQ(failed("cover:generate", Json::object()).rfind("封面生成请求失败：", 0), 0u);
  EXPECT_FALSE(fs::exists(root / "cover" / "catalog.json"));
  EXPECT_TRUE(fs::is_empty(root / "cover" / "generated"));
  Json placeholders = call("cover:generate", {{"count", 2}, {"allowPlaceholderFallback", true}, {"templateName", "T"}});
  ASSERT_EQ(placeholders["assets"].size(), 2u);
  EXPECT_EQ(placeholders["assets"][1]["title"], "T 2");
  std::ifstream in(root / "cover" / placeholders["assets"][0]["relativePath"].get<std::string>());
  std::string svg((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(svg.find("<svg"), std::string::npos);
}

TEST_F(LibraryChannels, CoverWithoutEndpointNeedsThePlaceholderSwitch) {
  EXPECT_EQ(failed("cover:generate", Json::object()),
            "封面生成未执行：请先在设置中配置生图 Endpoint、API Key 和模型。");
  Json made = call("cover:generate", {{"allowPlaceholderFallback", true}});
  ASSERT_EQ(made["assets"].size(), 1u);
  EXPECT_EQ(made["assets"][0]["title"], "Cover");
  auto items = with_store(*state, [](const AppStore& store) { return store_list<WorkItemRecord>(store); }).value();
  EXPECT_NE(items.back().summary.value_or("").find("本地占位"), std::string::npos);
  EXPECT_EQ(call("cover:open", {{"assetId", "none"}})["error"], "封面资产不存在");
  EXPECT_EQ(call("cover:open", {{"assetId", made["assets"][0]["id"]}})["success"], true);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(CoverTemplateRecord, ReadsWithoutDefaults) {
  const char* required = R"({"id":"t","name":"N","styleHint":"","titleGuide":"","model":"m","quality":"q","count":COUNT,
                             "updatedAt":"1","referenceImagePaths":REFS})";
  struct Case {
    std::string count, refs;
    bool reads;
  } cases[] = {{"3", "[]", true},      {"-1", "[]", true},    {"3.0", "[]", false},
               {"\"3\"", "[]", false}, {"null", "[]", false}, {"9223372036854775808", "[]", false},
               {"3", "null", false},   {"3", "[1]", false}};
  for (const Case& c : cases) {
    std::string text = required;
    text.replace(text.find("COUNT"), 5, c.count);
    text.replace(text.find("REFS"), 4, c.refs);
    EXPECT_EQ(read_record_value<CoverTemplateRecord>(Json::parse(text)).ok(), c.reads) << text;
  }
  auto missing = read_record_value<CoverTemplateRecord>(Json::parse(R"({"id":"t","name":"N"})"));
  EXPECT_NE(missing.error().find("styleHint"), std::string::npos);
  auto short_array = read_record_value<CoverTemplateRecord>(Json::array(
      {"t", "N", nullptr, "", "", nullptr, "m", "q", 1, "1", nullptr, Json::array(), nullptr, nullptr, nullptr}));
  EXPECT_NE(short_array.error().find("16"), std::string::npos);
}

// Local pictures of one save share the stem and mostly the millisecond:
// each is copied under a name of its own, none over another.
TEST_F(LibraryChannels, LocalTemplatePicturesOfOneSaveKeepTheirOwnFiles) {
  std::vector<std::string> pictures;
  for (int i = 0; i < 4; ++i)
    pictures.push_back(write_png(root / "media" / ("p" + std::to_string(i) + ".png"), 2 + i, 3, i));
  Json refs = Json::array();
  for (int i = 1; i < 4; ++i) refs.push_back((root / "media" / ("p" + std::to_string(i) + ".png")).string());
  Json saved =
      call("cover:templates:save",
           {{"name", "Same"}, {"templateImage", (root / "media" / "p0.png").string()}, {"referenceImages", refs}});
  ASSERT_EQ(saved["template"]["referenceImages"].size(), 3u) << saved.dump();
  std::vector<std::string> stored;
  for (const auto& entry : fs::directory_iterator(root / "cover" / "templates" / "assets"))
    stored.push_back(testing::read_file(entry.path()));
  std::sort(stored.begin(), stored.end());
  std::sort(pictures.begin(), pictures.end());
  EXPECT_EQ(stored, pictures);
}

TEST_F(LibraryChannels, TemplatesSaveListDeleteAndPruneTheirImages) {
  testing::ScopedCheckedDownloads downloads(false);
  const std::string sale = write_png(root / "media" / "Sale.PNG", 9, 7, 1);
  Json saved =
      call("cover:templates:save", {{"name", "春季 Sale!"},
                                    {"count", 9},
                                    {"templateImage", (root / "media" / "Sale.PNG").string()},
                                    {"referenceImages", {data_url("image/png", testing::png_bytes(3, 5, 2))}}});
  Json view = saved["template"];
  EXPECT_EQ(view["count"], 4);
  EXPECT_EQ(view["model"], "gpt-image-1");
  EXPECT_EQ(view["quality"], "standard");
  std::string image_url = view["templateImage"];
  EXPECT_NE(image_url.find("/cover/templates/assets/Sale-"), std::string::npos);
  EXPECT_EQ(image_url.substr(image_url.size() - 4), ".png");
  ASSERT_EQ(view["referenceImages"].size(), 1u);
  std::vector<std::string> stored_pictures;
  for (const auto& entry : fs::directory_iterator(root / "cover" / "templates" / "assets"))
    stored_pictures.push_back(testing::read_file(entry.path()));
  std::sort(stored_pictures.begin(), stored_pictures.end(), [](const std::string& a, const std::string& b) {
    return picture_size(a).value_or(PictureSize{}).width < picture_size(b).value_or(PictureSize{}).width;
  });
  ASSERT_EQ(stored_pictures.size(), 2u);
  EXPECT_EQ(picture_size(stored_pictures[0]), (PictureSize{3, 5}));
  EXPECT_EQ(stored_pictures[1], sale);

  // The view's own URL names a file already inside: nothing is copied again.
  size_t files_before = std::distance(fs::directory_iterator(root / "cover" / "templates" / "assets"), {});
  Json again = call("cover:templates:save", {{"id", view["id"]}, {"name", "春季 Sale!"}, {"templateImage", image_url}});
  EXPECT_EQ(again["template"]["templateImage"], image_url);
  EXPECT_EQ(again["template"]["referenceImages"].size(), 1u);
  EXPECT_EQ(again["template"]["updatedAt"], view["updatedAt"]);
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "cover" / "templates" / "assets"), {}), files_before);

  write_png(root / "cover" / "templates" / "assets" / "stray.png", 2, 2, 3);
  EXPECT_EQ(failed("cover:templates:save", {{"name", "  "}}), "模板名称不能为空");
  EXPECT_EQ(call("cover:templates:delete", {{"templateId", "nope"}})["error"], "模板不存在");
  EXPECT_EQ(call("cover:templates:delete", Json::object())["error"], "缺少模板 id");
  EXPECT_EQ(call("cover:templates:list", Json())["templates"].size(), 1u);
  EXPECT_EQ(call("cover:templates:delete", {{"templateId", view["id"]}})["templates"].size(), 0u);
  EXPECT_TRUE(fs::is_empty(root / "cover" / "templates" / "assets"));
  EXPECT_TRUE(fs::exists(root / "cover" / "templates" / "catalog.json"));

  // Entries that do not read are kept; a catalog that does not parse is moved aside.
  write_file(root / "cover" / "templates" / "catalog.json", R"({"templates":[{"id":"broken"}],"version":1})");
  call("cover:templates:save", {{"name", "B"}});
  auto stored = read_json_file(root / "cover" / "templates" / "catalog.json").value();
  EXPECT_EQ(stored["templates"].size(), 2u);
  write_file(root / "cover" / "templates" / "catalog.json", "{not json");
  EXPECT_TRUE(call("cover:templates:list", Json())["templates"].empty());
  bool moved_aside = false;
  for (const auto& entry : fs::directory_iterator(root / "cover" / "templates"))
    if (entry.path().filename().string().rfind("catalog.json.corrupt-", 0) == 0) moved_aside = true;
  EXPECT_TRUE(moved_aside);

  // A link-local address is refused before any request, and a store file is never copied in.
  EXPECT_FALSE(dispatch_ipc_channel(*state, "cover:save-template-image",
                                    {{"imageSource", "http://169.254.169.254/latest/x.png"}})
                   .ok());
  EXPECT_EQ(call("cover:save-template-image", {{"imageSource", " "}})["error"], "缺少模板图");
  EXPECT_FALSE(dispatch_ipc_channel(*state, "cover:save-template-image",
                                    {{"imageSource", (env.app_data() / "zarvo-state.json").string()}})
                   .ok());
}

TEST_F(LibraryChannels, AnimationElementsKeepTheBuiltInFirst) {
  Json listed = call("animation-elements:list", Json());
  ASSERT_EQ(listed["items"].size(), 1u);
  EXPECT_EQ(listed["items"][0]["id"], "builtin:apple-drop");
  EXPECT_EQ(listed["items"][0]["entities"][0]["animations"][0]["params"]["decay"], 0.35);
  EXPECT_EQ(call("animation-elements:save", {{"name", "T"}, {"layer", {{"entities", {{{"type", "text"}}}}}}})["error"],
            "纯文字动画不应保存到共享动画元素库");
  Json saved = call("animation-elements:save", {{"name", "a/b"}, {"layer", {{"entities", {{{"type", "shape"}}}}}}});
  EXPECT_EQ(saved["item"]["storageKey"], "a-b");
  EXPECT_EQ(saved["item"]["id"].get<std::string>().rfind("animation-element-", 0), 0u);
  write_file(root / "remotion-elements" / "list.json", "[1]");
  write_file(root / "remotion-elements" / "UP.JSON", "{}");
  listed = call("animation-elements:list", Json());
  EXPECT_EQ(listed["items"].size(), 3u);
  EXPECT_EQ(call("animation-elements:delete", {{"storageKey", "builtin:apple-drop"}})["error"], "内置元素不能删除");
  EXPECT_EQ(call("animation-elements:delete", Json("a-b"))["success"], true);
  EXPECT_EQ(call("animation-elements:delete", {{"storageKey", "a-b"}})["error"], "元素不存在");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// A video asset whose thumbnail is gone gets a new one from the list; one
// whose thumbnail is a web address is left alone; an imported video gets one
// and an imported picture never does (a fake ffmpeg first on PATH).
TEST_F(LibraryChannels, VideoThumbnailsAreMadeByTheListAndTheImport) {
  const fs::path frame = env.root() / "frame.jpg";
  testing::write_jpeg(frame, 16, 9, 1);
  // ffmpeg runs confined and sees none of the test's files: the frame is in
  // its script.
  testing::FakeProgram ffmpeg(env, "ffmpeg",
                              "for last in \"$@\"; do :; done\necho '" + encode_base64(testing::read_file(frame)) +
                                  "' | base64 -d > \"$last\"\n");
  fs::path media = root / "media";
  write_file(media / "imports" / "clip.mp4", "video-1");
  write_file(media / "imports" / "web.mp4", "video-2");
  Json entries = Json::array({{{"id", "clip"},
                               {"source", "imported"},
                               {"createdAt", "1"},
                               {"updatedAt", "1"},
                               {"absolutePath", (media / "imports" / "clip.mp4").string()},
                               {"thumbnailUrl", "file://" + (media / "thumbnails" / "gone.jpg").string()}},
                              {{"id", "web"},
                               {"source", "imported"},
                               {"createdAt", "2"},
                               {"updatedAt", "2"},
                               {"absolutePath", (media / "imports" / "web.mp4").string()},
                               {"thumbnailUrl", "https://example.com/t.jpg"}}});
  write_file(media / "catalog.json", Json{{"assets", entries}, {"version", 1}}.dump());
  Json listed = call("media:list", Json());
  ASSERT_EQ(listed["assets"].size(), 2u);
  EXPECT_EQ(listed["assets"][0]["thumbnailUrl"], "https://example.com/t.jpg");
  std::string made = listed["assets"][1]["thumbnailUrl"];
  EXPECT_NE(made.find("/thumbnails/"), std::string::npos);
  ASSERT_EQ(made.rfind("file://", 0), 0u);
  EXPECT_EQ(picture_size(testing::read_file(made.substr(7))), (PictureSize{16, 9}));
  EXPECT_EQ(read_json_file(media / "catalog.json").value()["assets"][0]["thumbnailUrl"], made);

  write_file(env.root() / "pick" / "new.mp4", "video-3");
  write_png(env.root() / "pick" / "new.png", 5, 5, 1);
  recorder().chosen = {(env.root() / "pick" / "new.mp4").string(), (env.root() / "pick" / "new.png").string()};
  Json imported = call("media:import-files", Json());
  EXPECT_TRUE(imported["assets"][0]["thumbnailUrl"].is_string());
  EXPECT_TRUE(imported["assets"][1]["thumbnailUrl"].is_null());
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

// The person's own link at "media", trusted at the window: the library's
// list, opening, a file's door and an import follow it to the folder it
// leads to, and once another folder stands at the target's place, each
// road is refused again.
TEST_F(LibraryChannels, ATrustedMediaLinkIsFollowedByTheListOpeningFilesAndImports) {
  const fs::path target = fs::canonical(env.root()) / "Dropbox" / "media";
  const std::string bytes = write_png(target / "imports" / "a.png", 12, 9, 4);
  const fs::path shown = root / "media" / "imports" / "a.png";
  write_file(target / "catalog.json",
             Json{{"assets", Json::array({catalog_entry("a", "1", shown)})}, {"version", 1}}.dump());
  fs::remove_all(root / "media");
  fs::create_directory_symlink(target, root / "media");
  write_png(env.root() / "pick" / "new.png", 12, 9, 5);
  recorder().chosen = {(env.root() / "pick" / "new.png").string()};

  // Not trusted: refused as any link.
  EXPECT_NE(failed("media:import-files", Json()).find("是一个链接"), std::string::npos);
  EXPECT_FALSE(open_confined_file(*state, shown).ok());

  Json described = call("workspace:describe-folder-link", {{"name", "media"}});
  EXPECT_EQ(call("workspace:trust-link", {{"name", "media"}, {"identity", described.value("identity", "")}})["success"],
            true);
  Json listed = call("media:list", Json());
  ASSERT_EQ(listed["assets"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["assets"][0]["id"], "a");
  Json opened = call("media:open", {{"assetId", "a"}});
  EXPECT_EQ(opened["success"], true) << opened.dump();
  EXPECT_EQ(recorder().opened, (std::vector<std::string>{(target / "imports" / "a.png").string()}));
  Result<OpenedFile> door = open_confined_file(*state, shown);
  ASSERT_TRUE(door.ok()) << door.error();
  EXPECT_EQ(door->real_path, target / "imports" / "a.png");
  Json imported = call("media:import-files", Json());
  EXPECT_EQ(imported["imported"], 1) << imported.dump();
  EXPECT_EQ(read_json_file(target / "catalog.json").value()["assets"].size(), 2u);
  size_t copies = 0;
  for (const auto& entry : fs::directory_iterator(target / "imports")) copies += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(copies, 2u);

  // Another folder at the target's place is no folder of the workspace.
  fs::rename(target, target.parent_path() / "moved");
  write_png(target / "imports" / "a.png", 12, 9, 6);
  EXPECT_FALSE(open_confined_file(*state, shown).ok());
  EXPECT_EQ(call("media:open", {{"assetId", "a"}})["success"], false);
  EXPECT_EQ(recorder().opened.size(), 1u);
  EXPECT_FALSE(dispatch_ipc_channel(*state, "media:import-files", Json()).ok());
  EXPECT_EQ(testing::read_file(target.parent_path() / "moved" / "imports" / "a.png"), bytes);
}

}  // namespace
}  // namespace zarvo
