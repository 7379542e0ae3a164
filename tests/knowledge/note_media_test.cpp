// A note's media: the Xiaohongshu page scrape on fixture pages, the
// extension rules, and saving data URLs, local files and web media into a
// note folder (web media from a server on 127.0.0.1, fetched only with the
// tests' switch; private addresses refused with every connect guarded).
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app_state/workspace.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/note_media.h"
#include "helpers/folder_files.h"
#include "support/checked_downloads.h"
#include "support/loopback_server.h"
#include "helpers/held_folder.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The folder made where missing and held open, as the import holds it.
HeldFolder held(const fs::path& folder) {
  fs::create_directories(folder);
  auto opened = HeldFolder::open_real(folder);
  EXPECT_TRUE(opened.ok()) << opened.error();
  return opened.ok() ? std::move(opened).value() : HeldFolder();
}
using testing::read_file;
using testing::write_file;

const std::string kPng("\x89PNG\r\n\x1a\nrest", 12);

class MediaServer {
 public:
  MediaServer() {
    server.Get("/pic.webp", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(kPng, "image/webp");
    });
    server.Get("/noext", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(kPng, "application/octet-stream");
    });
    server.Get("/clip", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(std::string("\0\0\0\x14"
                                  "ftypqt  \0\0\0\0",
                                  16),
                      "video/quicktime");
    });
    server.Get("/note", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(page, "text/html");
    });
    port = testing::serve_on_loopback(server, thread);
  }
  ~MediaServer() {
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  httplib::Server server;
  std::thread thread;
  std::atomic<int> hits{0};
  std::string page;
  int port = 0;
};

TEST(NoteMediaScrape, DecodesEscapesAndNormalisesAddresses) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"\\u4f60好", "你好"},
                                         {"\\uzzzz", "zzzz"},
                                         {"\\uD83D!", "D83D!"},
                                         {"\\u4f", "4f"},
                                         {"a\\/b\\\"c\\\\d\\'e", "a/b\"c\\d'e"},
                                         {"x\\ny\\tz\\r", "x\ny\tz\r"},
                                         {"\\q", "q"},
                                         {"end\\", "end\\"}})
    EXPECT_EQ(decode_js_escapes(c.in), c.out) << c.in;

  EXPECT_EQ(normalize_page_media_url(" //ci.xhs.cn/a.jpg?x=1&amp;y=2 "), "https://ci.xhs.cn/a.jpg?x=1&y=2");
  EXPECT_EQ(normalize_page_media_url("http://a/b"), "http://a/b");
  EXPECT_EQ(normalize_page_media_url("HTTPS://a/b"), std::nullopt);
  EXPECT_EQ(normalize_page_media_url("/local/a.jpg"), std::nullopt);
  EXPECT_EQ(normalize_page_media_url("  "), std::nullopt);
  EXPECT_EQ(first_page_media_url({"blob:x", "//v.xhs.cn/m.mp4", "https://b"}), "https://v.xhs.cn/m.mp4");

  std::string page =
      R"({"urlDefault":"https:\/\/a\"q","urlDefault":"  ","urlDefault":"b","urlDefault":"c","urlDefault":"d)";
  EXPECT_EQ(scrape_json_string_values(page, "urlDefault", 8), (std::vector<std::string>{"https://a\"q", "b", "c"}));
  EXPECT_EQ(scrape_json_string_values(page, "urlDefault", 2), (std::vector<std::string>{"https://a\"q", "b"}));
  EXPECT_TRUE(scrape_json_string_values(page, "masterUrl", 4).empty());

  EXPECT_EQ(scrape_meta_property_content(R"(<meta property="og:image" content="  https://i/1.jpg ">)",
                                         "property=\"og:image\""),
            "https://i/1.jpg");
  EXPECT_EQ(scrape_meta_property_content(R"(<meta property="og:image" content=" " content='https://i/2'>)",
                                         "property=\"og:image\""),
            "https://i/2");
  EXPECT_EQ(scrape_meta_property_content("<meta property=\"og:image\" content=&quot;https://i/3&quot;>",
                                         "property=\"og:image\""),
            "https://i/3");
  std::string far = "<meta property=\"og:image\" ";
  for (int i = 0; i < 700; ++i) far += "图";  // 2,100 bytes before the attribute
  far += " content=\"https://i/far\">";
  EXPECT_EQ(scrape_meta_property_content(far, "property=\"og:image\""), std::nullopt);
  // A window that would end inside a character is cut before it.
  std::string cut = "<meta property=\"og:image\" content=\"" + std::string(1164, 'a');
  for (int i = 0; i < 10; ++i) cut += "图";
  cut += "\">";
  EXPECT_EQ(scrape_meta_property_content(cut, "property=\"og:image\""), std::nullopt);
}

TEST(NoteMediaScrape, PlansFromFixturePages) {
  KnowledgeEntryAssetsInput none;
  std::string video_page =
      R"P(<div class="xgplayer-poster" style="background-image: url(&quot;//sns.xhs.cn/poster.jpg?a=1&amp;b=2&quot;)"></div>)P"
      R"(<script>{"masterUrl":"\u002F\u002Fsns-video.xhs.cn\u002Fv.mp4","masterUrl":"https://other/v.mp4"}</script>)";
  NoteMediaPlan video = xiaohongshu_plan_from_page(none, video_page);
  EXPECT_EQ(video.video_source, "https://sns-video.xhs.cn/v.mp4");
  EXPECT_EQ(video.cover_source, "https://sns.xhs.cn/poster.jpg?a=1&b=2");
  EXPECT_TRUE(video.image_sources.empty());
  EXPECT_EQ(video.thumbnail_source, std::nullopt);

  std::string pre_page = R"({"urlPre":"//ci/1.jpg","urlPre":"nope","urlPre":"//ci/1.jpg"}
<meta property="og:image" content="https://og/cover.jpg"><meta property="og:video" content="https://og/v.mp4">)";
  NoteMediaPlan pre = xiaohongshu_plan_from_page(none, pre_page);
  EXPECT_EQ(pre.image_sources, (std::vector<std::string>{"https://ci/1.jpg", "https://ci/1.jpg"}));
  EXPECT_EQ(pre.cover_source, "https://ci/1.jpg");
  EXPECT_EQ(pre.video_source, "https://og/v.mp4");

  NoteMediaPlan meta_only = xiaohongshu_plan_from_page(none, R"(<meta property="og:image" content="//og/c.jpg">)");
  EXPECT_TRUE(meta_only.image_sources.empty());
  EXPECT_EQ(meta_only.cover_source, "https://og/c.jpg");
  EXPECT_EQ(meta_only.video_source, std::nullopt);

  // What the entry gave wins, trimmed; blank image lists give way.
  KnowledgeEntryAssetsInput given;
  given.cover_url = " https://mine/cover.jpg ";
  given.image_urls = {" ", "https://mine/1.jpg"};
  given.video_url = " ";
  given.thumbnail_url = " https://mine/t.jpg ";
  NoteMediaPlan mixed = xiaohongshu_plan_from_page(given, video_page);
  EXPECT_EQ(mixed.cover_source, "https://mine/cover.jpg");
  EXPECT_EQ(mixed.image_sources, given.image_urls);
  EXPECT_EQ(mixed.video_source, "https://sns-video.xhs.cn/v.mp4");
  EXPECT_EQ(mixed.thumbnail_source, "https://mine/t.jpg");
}

TEST(NoteMediaSave, ExtensionsFromMimeSignatureAndFile) {
  EXPECT_EQ(media_extension_for_mime(" IMAGE/JPEG ", NoteMediaKind::Image), "jpg");
  EXPECT_EQ(media_extension_for_mime("video/x-matroska", NoteMediaKind::Video), "mkv");
  EXPECT_EQ(media_extension_for_mime("text/plain", NoteMediaKind::Image), "png");
  EXPECT_EQ(media_extension_for_mime("text/plain", NoteMediaKind::Video), "mp4");
  EXPECT_EQ(media_extension_for_file(std::nullopt, "/a/b. JPEG"), "jpeg");
  EXPECT_EQ(media_extension_for_file(std::string("gif"), "/a/b.png"), "gif");
  EXPECT_EQ(media_extension_for_file(std::nullopt, "/a/noext"), std::nullopt);

  struct Case {
    std::string data;
    NoteMediaKind kind;
    std::string ext;
  };
  for (const Case& c : std::vector<Case>{{kPng, NoteMediaKind::Video, "png"},
                                         {"\xFF\xD8\xFF\xE0", NoteMediaKind::Image, "jpg"},
                                         {"GIF89a...", NoteMediaKind::Image, "gif"},
                                         {std::string("RIFF\0\0\0\0WEBPVP8", 15), NoteMediaKind::Image, "webp"},
                                         {std::string("RIFF\0\0\0\0WEB", 11), NoteMediaKind::Image, "png"},
                                         {"BMxx", NoteMediaKind::Image, "bmp"},
                                         {"<?xml?><svg/>", NoteMediaKind::Image, "svg"},
                                         {"\x1A\x45\xDF\xA3..webm..", NoteMediaKind::Video, "webm"},
                                         {"\x1A\x45\xDF\xA3....", NoteMediaKind::Video, "mkv"},
                                         {std::string("\0\0\0\x18"
                                                      "ftypisom",
                                                      12),
                                          NoteMediaKind::Image, "mp4"},
                                         {std::string("\0\0\0\x18"
                                                      "ftypqt  ",
                                                      12),
                                          NoteMediaKind::Video, "mov"},
                                         {"plain text", NoteMediaKind::Video, "mp4"}}) {
    std::string head = c.data.substr(0, 12);
    auto contains = [&](std::string_view needle) { return c.data.find(needle) != std::string::npos; };
    EXPECT_EQ(media_extension_from_signature(head, contains, c.kind), c.ext) << c.data;
  }
}

TEST(NoteMediaSave, SavesDataUrlsAndLocalFiles) {
  testing::TempEnv env;
  fs::path note = env.root() / "note";
  struct Case {
    std::string source, sub, name;
    NoteMediaKind kind;
    std::string answer;  // the relative path, or the error text
    bool ok;
  };
  std::string outside = (env.root() / "outside").string();
  write_file(outside + "/photo.JPEG", "jpeg-bytes");
  write_file(outside + "/clip", "clip-bytes");
  fs::create_directories(outside + "/folder.png");
  for (const Case& c : std::vector<Case>{
           {"data:IMAGE/JPEG;BASE64,/9j/4A==", "images", "image-1", NoteMediaKind::Image, "images/image-1.jpg", true},
           {"data:text/plain;base64,aGk=", "images", "image-2", NoteMediaKind::Image, "images/image-2.png", true},
           {" data:text/plain;base64,aGk= ", "", "video", NoteMediaKind::Video, "video.mp4", true},
           {"data:image/png;base64", "images", "x", NoteMediaKind::Image, "无效 data URL", false},
           {"  ", "images", "x", NoteMediaKind::Image, "未提供可用的图片源", false},
           {"", ".", "video", NoteMediaKind::Video, "未提供可用的视频源", false},
           {"zarvo-asset://asset" + outside + "/photo.JPEG", "images", "cover", NoteMediaKind::Image,
            "images/cover.jpg", true},
           {"file://" + outside + "/clip", ".", "video", NoteMediaKind::Video, "video.mp4", true},
           {outside + "/missing.png", "images", "x", NoteMediaKind::Image,
            "未找到可用的图片源: " + outside + "/missing.png", false},
           {outside + "/folder.png", "images", "x", NoteMediaKind::Image, "不是普通文件: " + outside + "/folder.png",
            false},
       }) {
    auto saved = save_note_media(held(note), c.sub, c.source, c.name, c.kind);
    if (c.ok) {
      ASSERT_TRUE(saved.ok()) << c.source << ": " << saved.error();
      EXPECT_EQ(saved.value(), c.answer);
      EXPECT_TRUE(fs::is_regular_file(note / c.answer)) << c.answer;
    } else {
      ASSERT_FALSE(saved.ok()) << c.source;
      EXPECT_EQ(saved.error(), c.answer);
    }
  }
  EXPECT_EQ(read_file(note / "images" / "image-1.jpg"), std::string("\xFF\xD8\xFF\xE0"));
  EXPECT_EQ(read_file(note / "images" / "cover.jpg"), "jpeg-bytes");
  EXPECT_EQ(read_file(note / "video.mp4"), "clip-bytes");

  // The note's own saved file as its source copies nothing.
  auto same =
      save_note_media(held(note), "images", (note / "images" / "cover.jpg").string(), "cover", NoteMediaKind::Image);
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same.value(), "images/cover.jpg");
  EXPECT_EQ(read_file(note / "images" / "cover.jpg"), "jpeg-bytes");
  // No temporary file stays behind.
  for (const auto& entry : fs::recursive_directory_iterator(note))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST(NoteMediaSave, WebMediaGoThroughTheCheckedDownload) {
  MediaServer server;
  testing::TempEnv env;
  fs::path note = env.root() / "note";
  {
    testing::ScopedCheckedDownloads downloads(true);
    EXPECT_EQ(save_note_media(held(note), "images", server.url("/pic.webp"), "image-1", NoteMediaKind::Image).value(),
              "images/image-1.webp");
    EXPECT_EQ(save_note_media(held(note), "images", server.url("/noext"), "image-2", NoteMediaKind::Image).value(),
              "images/image-2.png");
    EXPECT_EQ(save_note_media(held(note), "", server.url("/clip"), "video", NoteMediaKind::Video).value(), "video.mov");
    EXPECT_EQ(read_file(note / "images" / "image-2.png"), kPng);
    EXPECT_FALSE(save_note_media(held(note), "images", server.url("/gone.png"), "x", NoteMediaKind::Image).ok());
  }
  int served = server.hits;
  EXPECT_EQ(served, 3);
  {
    // As the program runs: a loopback or private address is never requested.
    testing::ScopedCheckedDownloads downloads(false);
    for (const std::string& url :
         {server.url("/pic.webp"), std::string("http://10.0.0.1/a.png"),
          std::string("http://169.254.169.254/latest/a.png"), std::string("http://localhost:9/a.png")}) {
      auto refused = save_note_media(held(note), "images", url, "refused", NoteMediaKind::Image);
      ASSERT_FALSE(refused.ok()) << url;
      EXPECT_EQ(refused.error_kind(), ErrorKind::Refused) << url << ": " << refused.error();
    }
  }
  // Without an installed download every web address is refused.
  EXPECT_EQ(save_note_media(held(note), "images", server.url("/pic.webp"), "x", NoteMediaKind::Image).error(),
            "remote download not available");
  EXPECT_EQ(server.hits, served);
  for (const auto& entry : fs::recursive_directory_iterator(note))
    EXPECT_EQ(entry.path().filename().string().find("refused"), std::string::npos) << entry.path();
}

TEST(NoteMediaSave, XiaohongshuNoteTakesItsMediaFromThePage) {
  MediaServer server;
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  server.page = R"({"urlDefault":")" + server.url("/noext") + R"(","urlDefault":")" + server.url("/pic.webp") +
                R"("}<meta property="og:image" content="https://og/never.jpg">)";

  auto request = [&](const std::string& title) {
    KnowledgeEntryIngestRequest r;
    r.kind = "xhs-note";
    r.content.title = title;
    r.source.source_url = server.url("/note") + "?t=" + title;
    r.source.source_domain = "www.xiaohongshu.com";
    return r;
  };
  {
    testing::ScopedCheckedDownloads downloads(true);
    auto imported = ingest_knowledge_entry(nullptr, *state, request("paged"));
    ASSERT_TRUE(imported.ok()) << imported.error();
    fs::path folder =
        workspace_knowledge_dir(*state).value() / "redbook" / imported.value()["entryId"].get<std::string>();
    auto meta = read_json_file(folder / "meta.json");
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ((*meta)["images"], Json::array({"images/image-1.png", "images/image-2.webp"}));
    // The page's cover is its first picture: not saved twice.
    EXPECT_EQ((*meta)["cover"], "images/image-1.png");
    EXPECT_FALSE(fs::exists(folder / "images" / "cover.png"));
  }
  EXPECT_EQ(server.hits, 3);
  {
    // A loopback page is never requested as the program runs; the entry's
    // own (empty) media stand.
    testing::ScopedCheckedDownloads downloads(false);
    auto imported = ingest_knowledge_entry(nullptr, *state, request("unpaged"));
    ASSERT_TRUE(imported.ok()) << imported.error();
  }
  EXPECT_EQ(server.hits, 3);
}

TEST(NoteMediaSave, NoteImportSavesPicturesCoverAndVideo) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  KnowledgeEntryIngestRequest r;
  r.kind = "xhs-video";
  r.content.title = "media";
  r.content.transcript = "said";
  r.assets.image_urls = {"data:image/jpeg;base64,/9j/", " ", "data:image/gif;base64,R0lGODlh"};
  r.assets.cover_url = "data:image/gif;base64,R0lGODlh";
  r.assets.video_url = "data:video/mp4;base64,AAAA";
  auto imported = ingest_knowledge_entry(nullptr, *state, r);
  ASSERT_TRUE(imported.ok()) << imported.error();
  fs::path folder =
      workspace_knowledge_dir(*state).value() / "redbook" / imported.value()["entryId"].get<std::string>();
  auto meta = read_json_file(folder / "meta.json");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ((*meta)["images"], Json::array({"images/image-1.jpg", "images/image-2.gif"}));
  EXPECT_EQ((*meta)["cover"], "images/image-2.gif");
  EXPECT_EQ((*meta)["video"], "video.mp4");
  EXPECT_TRUE(fs::is_regular_file(folder / "video.mp4"));
  EXPECT_FALSE(fs::exists(folder / "images" / "cover.gif"));
}

}  // namespace
}  // namespace zarvo
