// Images imported into the media library through the knowledge import, the
// daemon route and chat attachments, on real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <thread>

#include <httplib.h>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "knowledge/chat_attachment_import.h"
#include "knowledge/knowledge_import_api.h"
#include "knowledge/media_asset_ingest.h"
#include "media/media_catalog.h"
#include "support/checked_downloads.h"
#include "support/loopback_server.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "helpers/folder_files.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The eight bytes of a PNG signature.
constexpr char kPngDataUrl[] = "data:image/png;base64,iVBORw0KGgo=";

using testing::write_file;

KnowledgeMediaAssetIngestRequest request_of(std::vector<std::pair<std::string, std::optional<std::string>>> items) {
  KnowledgeMediaAssetIngestRequest request;
  for (auto& [source, mime] : items) {
    KnowledgeMediaAssetItemInput item;
    item.source = source;
    item.mime_type = mime;
    request.items.push_back(item);
  }
  return request;
}

size_t files_in(const fs::path& dir) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

class MediaIngestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    media = workspace_media_dir(*state).value();
    imports = media / "imports" / "knowledge-api";
    outside = env.home() / "outside";
  }
  Result<Json> ingest(const KnowledgeMediaAssetIngestRequest& request) {
    return ingest_media_assets(&kKnowledgeEventsToFrontEnd, *state, request);
  }
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path media, imports, outside;
};

TEST_F(MediaIngestTest, ImportsADataUrlThenReusesIt) {
  auto request = request_of({{kPngDataUrl, std::nullopt}});
  request.source.source_link = " https://Example.com/post ";
  auto first = ingest(request);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value()["imported"], 1);
  EXPECT_EQ(first.value()["reused"], 0);
  const Json asset = first.value()["assets"][0];
  EXPECT_EQ(asset["source"], "knowledge-api");
  EXPECT_EQ(asset["sourceLink"], "https://Example.com/post");
  EXPECT_EQ(asset["sourceDomain"], "example.com");
  EXPECT_TRUE(asset["title"].is_null());
  EXPECT_EQ(asset["mimeType"], "image/png");
  EXPECT_EQ(asset["exists"], true);
  EXPECT_EQ(asset["relativePath"].get<std::string>().rfind("imports/knowledge-api/image-", 0), 0u);
  EXPECT_EQ(asset["createdAt"].get<std::string>().back(), 'Z');
  auto catalog = read_json_file(media / "catalog.json");
  ASSERT_TRUE(catalog);
  EXPECT_EQ((*catalog)["assets"][0]["id"], asset["id"]);
  ASSERT_EQ(sink->named("knowledge:changed").size(), 1u);
  EXPECT_EQ(sink->named("knowledge:changed")[0].payload()["kind"], "media-assets");

  sink->clear();
  auto second = ingest(request_of({{kPngDataUrl, std::nullopt}}));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value()["imported"], 0);
  EXPECT_EQ(second.value()["reused"], 1);
  EXPECT_EQ(second.value()["assets"][0]["id"], asset["id"]);
  EXPECT_EQ(files_in(imports), 1u);  // the second copy is gone
  EXPECT_TRUE(sink->names().empty());
  EXPECT_EQ(snapshot_media_assets(*state).value().size(), 1u);
}

TEST_F(MediaIngestTest, RefusesWithTheTextsOfEachLimit) {
  EXPECT_EQ(ingest(request_of({})).error(), "media-assets 至少需要一个 item");
  std::vector<std::pair<std::string, std::optional<std::string>>> many(65, {kPngDataUrl, std::nullopt});
  EXPECT_EQ(ingest(request_of(many)).error(), "单次 media-assets 最多支持 64 项");
  EXPECT_FALSE(fs::exists(imports));
  many.pop_back();
  auto sixty_four = ingest(request_of(many));
  ASSERT_TRUE(sixty_four.ok()) << sixty_four.error();
  // The same image twice in one request gives a record for each.
  EXPECT_EQ(sixty_four.value()["imported"], 64);

  auto other_space = request_of({{kPngDataUrl, std::nullopt}});
  other_space.space_id = "elsewhere";
  EXPECT_FALSE(ingest(other_space).ok());
}

TEST_F(MediaIngestTest, FailsAtTheFirstBadItemKeepingEarlierFilesUnregistered) {
  auto blank = ingest(request_of({{kPngDataUrl, std::nullopt}, {"  ", std::nullopt}}));
  EXPECT_EQ(blank.error(), "media-assets item 缺少 source");
  EXPECT_EQ(files_in(imports), 1u);
  EXPECT_TRUE(snapshot_media_assets(*state).value().empty());
  EXPECT_FALSE(fs::exists(media / "catalog.json"));

  write_file(outside / "report.pdf", "%PDF-1.4");
  auto pdf = ingest(request_of({{(outside / "report.pdf").string(), std::nullopt}}));
  ASSERT_FALSE(pdf.ok());
  EXPECT_EQ(pdf.error().rfind("media-assets 仅支持图片导入，当前文件不是图片: " + imports.string(), 0), 0u);
  EXPECT_EQ(files_in(imports), 1u);  // its copy was removed
  EXPECT_TRUE(fs::exists(outside / "report.pdf"));

  // A declared image type lets any extension in, and is what is stored.
  auto declared = ingest(request_of({{"file://" + (outside / "report.pdf").string(), "image/webp"}}));
  ASSERT_TRUE(declared.ok()) << declared.error();
  EXPECT_EQ(declared.value()["assets"][0]["mimeType"], "image/webp");
  EXPECT_EQ(declared.value()["assets"][0]["title"], "report");

  // Without the checked download a web address is refused; nothing is requested.
  EXPECT_EQ(ingest(request_of({{"http://127.0.0.1:9/a.png", std::nullopt}})).error(), "remote download not available");
  // Only regular files are copied.
  fs::create_directories(outside / "folder.png");
  EXPECT_FALSE(ingest(request_of({{(outside / "folder.png").string(), std::nullopt}})).ok());
}

TEST(TitleFromSource, TakesTheStemOfTheLastSegment) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://cdn.example.com/img/photo.final.png?x=1#y", "photo.final"},
      {"https://cdn.example.com/img/cat.jpg/", "cat"},
      {"https://cdn.example.com", std::nullopt},
      {"/home/user/pics/.hidden", ".hidden"},
      {"  /home/user/pics/shot.png  ", "shot"},
      {"data:image/png;base64,AAAA", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [source, want] : cases) EXPECT_EQ(title_from_source(source), want) << source;
}

TEST_F(MediaIngestTest, ReloadsTheLibraryOfTheActiveSpaceFromItsCatalog) {
  write_file(media / "kept.png", "kept");
  write_file(media / "catalog.json", R"({"assets": [{"id": "media-1", "relativePath": "kept.png"}], "version": 1})");
  ASSERT_TRUE(load_knowledge_media_context(*state).ok());
  auto assets = snapshot_media_assets(*state).value();
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_TRUE(assets[0].exists);

  // A list that belongs to the space stays as it is.
  fs::remove(media / "catalog.json");
  ASSERT_TRUE(load_knowledge_media_context(*state).ok());
  EXPECT_EQ(snapshot_media_assets(*state).value().size(), 1u);

  // Paths that name the media folder by its components belong to it; a
  // folder whose name only begins with the media folder's does not.
  const std::pair<std::string, bool> paths[] = {
      {(media / "imports" / "a.png").string(), true},
      {media.string() + "//imports/./a.png", true},
      {media.string(), true},
      {media.string() + "-old/a.png", false},
      {media.string() + "2", false},
  };
  for (const auto& [path, belongs] : paths) {
    ASSERT_TRUE(change_store(*state, [](AppStore& store) {
                  store_list<MediaAssetRecord>(store).clear();
                  return true;
                }).ok());
    write_file(media / "catalog.json", R"({"assets": [{"id": "media-1", "relativePath": "kept.png"}], "version": 1})");
    ASSERT_TRUE(load_knowledge_media_context(*state).ok());
    MediaAssetRecord added;
    added.id = "media-2";
    added.absolute_path = path;
    ASSERT_TRUE(add_media_asset(*state, {added}).ok());
    fs::remove(media / "catalog.json");
    ASSERT_TRUE(load_knowledge_media_context(*state).ok());
    EXPECT_EQ(snapshot_media_assets(*state).value().size(), belongs ? 2u : 0u) << path;
  }

  // An asset of another folder makes the whole list reload (here: empty).
  MediaAssetRecord foreign;
  foreign.id = "media-2";
  foreign.absolute_path = (outside / "x.png").string();
  ASSERT_TRUE(add_media_asset(*state, {foreign}).ok());
  ASSERT_TRUE(load_knowledge_media_context(*state).ok());
  EXPECT_TRUE(snapshot_media_assets(*state).value().empty());
}

TEST_F(MediaIngestTest, ChatAttachmentsAreCopiedOnceAndUsedInPlaceInsideTheLibrary) {
  write_file(outside / "Holiday.PNG", "holiday pixels");
  auto first = import_chat_attachment(*state, outside / "Holiday.PNG");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().source, "chat-upload");
  EXPECT_EQ(first.value().title, "Holiday");
  EXPECT_FALSE(first.value().source_domain);
  EXPECT_EQ(first.value().relative_path->rfind("imports/chat-attachments/", 0), 0u);
  auto again = import_chat_attachment(*state, outside / "Holiday.PNG");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().id, first.value().id);
  EXPECT_EQ(files_in(media / "imports" / "chat-attachments"), 1u);

  write_file(media / "own" / "in-place.png", "already here");
  auto in_place = import_chat_attachment(*state, media / "own" / "in-place.png");
  ASSERT_TRUE(in_place.ok()) << in_place.error();
  EXPECT_EQ(in_place.value().relative_path, "own/in-place.png");
  EXPECT_EQ(files_in(media / "imports" / "chat-attachments"), 1u);
  EXPECT_EQ(snapshot_media_assets(*state).value().size(), 2u);
}

TEST_F(MediaIngestTest, TheDaemonRouteAnswersTheImportOrItsRefusal) {
  auto ok = serve_knowledge_import_api(*state, "POST", "/api/knowledge/media-assets",
                                       std::string(R"({"items": [{"source": ")") + kPngDataUrl + R"("}]})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body["imported"], 1);
  auto unreadable = serve_knowledge_import_api(*state, "POST", "/api/knowledge/media-assets", "{\"items\": 3}");
  EXPECT_EQ(unreadable.status, 400);
  EXPECT_EQ(unreadable.body["error"].get<std::string>().rfind("knowledge media assets request 无法解析: ", 0), 0u);
  auto refused = serve_knowledge_import_api(*state, "POST", "/api/knowledge/media-assets", "{\"items\": []}");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"], "media-assets 至少需要一个 item");
}

TEST_F(MediaIngestTest, WebImagesComeThroughTheCheckedDownload) {
  httplib::Server server;
  std::atomic<int> hits{0};
  server.Get(R"(/img/(\w+))", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content(std::string("\x89PNG\r\n\x1a\nweb", 11), "image/png");
  });
  std::thread thread;
  int port = testing::serve_on_loopback(server, thread);
  std::string base = "http://127.0.0.1:" + std::to_string(port) + "/img/";
  {
    testing::ScopedCheckedDownloads downloads(true);
    auto first = ingest(request_of({{base + "a", std::nullopt}}));
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first.value()["imported"], 1);
    std::string path = first.value()["assets"][0]["relativePath"];
    EXPECT_EQ(path.rfind("imports/knowledge-api/image-", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".png");
    EXPECT_EQ(first.value()["assets"][0]["title"], "a");
    // The same bytes from another address are the same asset.
    auto again = ingest(request_of({{base + "b", std::nullopt}}));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again.value()["reused"], 1);
    EXPECT_EQ(files_in(imports), 1u);
    EXPECT_FALSE(ingest(request_of({{base + "missing/x", std::nullopt}})).ok());
  }
  EXPECT_EQ(hits, 2);
  {
    // As the program runs: loopback, private and link-local addresses are
    // refused before any connect (the guard fails a connect elsewhere).
    testing::ScopedCheckedDownloads downloads(false);
    for (std::string url : {base + "c", std::string("http://10.1.2.3/a.png"),
                            std::string("http://169.254.169.254/a.png"), std::string("http://192.168.0.1/a.png")}) {
      auto refused = ingest(request_of({{url, std::nullopt}}));
      ASSERT_FALSE(refused.ok()) << url;
      EXPECT_NE(refused.error().find("private"), std::string::npos) << refused.error();
    }
  }
  EXPECT_EQ(hits, 2);
  EXPECT_EQ(files_in(imports), 1u);
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace zarvo
