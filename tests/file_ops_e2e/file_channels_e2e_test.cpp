// The file channels through the real program: a workspace file previewed
// with its text and asset URL, a link out of the workspace and a file
// outside every allowed folder refused, downloads into the XDG download
// folder (numbered names, an archive with its entries and 1980 times), a
// data-URL image materialised and a batch of 13 refused.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::TempEnv;

Json value_of(const Json& reply) {
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
  return reply.value("value", Json());
}

uint16_t le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Entry names and contents, read back through libzip (which checks each CRC).
std::vector<std::pair<std::string, std::string>> archive_entries(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(archive, nullptr) << "zip error " << error;
  if (!archive) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    std::string data(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_EQ(zip_fread(file, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
    zip_fclose(file);
    entries.emplace_back(stat.name, data);
  }
  int comment_length = -1;
  zip_get_archive_comment(archive, &comment_length, 0);
  EXPECT_EQ(comment_length, 0);
  zip_discard(archive);
  return entries;
}

class FileChannelsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    downloads_ = env_.home() / "Downloads";
    testing::write_file(env_.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  }
  TempEnv env_;
  fs::path downloads_;
};

TEST_F(FileChannelsE2e, PreviewAndConfinement) {
  HeadlessSession app(ZARVO_PROGRAM);
  fs::path root = value_of(app.invoke(1, "file:preview-resolve", Json{{"source", "workspace://"}}))["absolutePath"]
                      .get<std::string>();
  testing::write_file(root / "notes" / "plan.md", "# plan\n");
  testing::write_file(env_.root() / "outside" / "secret.txt", "secret");
  fs::create_symlink(env_.root() / "outside" / "secret.txt", root / "notes" / "link.txt");

  Json preview = value_of(app.invoke(2, "file:preview-resolve", Json{{"source", "workspace://notes/plan.md"}}));
  EXPECT_EQ(preview["previewText"], "# plan\n");
  EXPECT_EQ(preview["kind"], "text");
  std::string url = preview["resolvedUrl"];
  EXPECT_EQ(url.rfind("zarvo-asset://asset/%2F", 0), 0u) << url;
  EXPECT_NE(url.find("notes%2Fplan.md"), std::string::npos) << url;

  Json refused{{"success", false}, {"error", "路径超出允许的目录"}};
  EXPECT_EQ(value_of(app.invoke(3, "file:preview-resolve", Json{{"source", "workspace://notes/link.txt"}})), refused);
  EXPECT_EQ(value_of(app.invoke(4, "file:preview-resolve",
                                Json{{"source", (env_.root() / "outside" / "secret.txt").string()}})),
            refused);
  Json download = value_of(app.invoke(5, "file:download-assets",
                                      Json{{"files", Json::array({Json{{"source", "workspace://notes/link.txt"}}})}}));
  EXPECT_EQ(download["error"], "路径超出允许的目录");
  EXPECT_EQ(download["source"], "workspace://notes/link.txt");
  // A path a card names relative to the workspace is the workspace's file,
  // or one not found there; a link or a climb out of it stays refused.
  Json relative = value_of(app.invoke(11, "file:preview-resolve", Json{{"source", "notes/plan.md"}}));
  EXPECT_EQ(relative["previewText"], "# plan\n") << relative.dump();
  EXPECT_EQ(relative["absolutePath"], (root / "notes" / "plan.md").string()) << relative.dump();
  Json absent = value_of(app.invoke(12, "file:preview-resolve", Json{{"source", "notes/none.md"}}));
  EXPECT_EQ(absent["success"], true) << absent.dump();
  EXPECT_EQ(absent["exists"], false) << absent.dump();
  EXPECT_EQ(value_of(app.invoke(13, "file:preview-resolve", Json{{"source", "notes/link.txt"}})), refused);
  EXPECT_EQ(value_of(
                app.invoke(14, "file:preview-resolve", Json{{"source", "notes/../../../../../outside/secret.txt"}})),
            refused);
  EXPECT_EQ(value_of(app.invoke(6, "file:preview-resolve", Json{{"source", "  "}})),
            (Json{{"success", false}, {"error", "路径为空"}}));
  Json none = value_of(app.invoke(8, "file:download-assets",
                                  Json{{"files", Json::array({Json{{"source", "workspace://notes/none.md"}}})}}));
  EXPECT_EQ(none["error"], "文件不存在");
  // Each resolution stage and each download step leaves its record.
  Json recent = value_of(app.invoke(7, "logs:get-recent", Json{{"limit", 200}}));
  std::vector<std::string> stages;  // oldest first
  for (const Json& line : recent["lines"]) {
    std::string text = line.is_string() ? line.get<std::string>() : line.dump();
    size_t at = text.find("[file-path] stage=");
    if (at == std::string::npos || text.find("source=workspace://notes/none.md") == std::string::npos) continue;
    std::string stage = text.substr(at + 18, text.find(' ', at + 18) - at - 18);
    stages.insert(stages.begin(), stage);
  }
  EXPECT_EQ(stages,
            (std::vector<std::string>{"virtual-resource", "local-candidate", "relative-root-scan", "not-found"}));
  std::string lines = recent["lines"].dump();
  for (const char* expected :
       {"[file-path] stage=virtual-resource kind=relative-or-token source=workspace://notes/link.txt",
        "[file-op] operation=download-assets:start detail={\\\"defaultName\\\""})
    EXPECT_NE(lines.find(expected), std::string::npos) << expected << " in " << lines.substr(0, 2000);
  EXPECT_EQ(app.finish(), 0);
  EXPECT_FALSE(fs::exists(downloads_ / "secret.txt"));
}

TEST_F(FileChannelsE2e, DownloadsIntoTheXdgDownloadFolder) {
  HeadlessSession app(ZARVO_PROGRAM);
  fs::path root = value_of(app.invoke(1, "file:preview-resolve", Json{{"source", "workspace://"}}))["absolutePath"]
                      .get<std::string>();
  testing::write_file(root / "media" / "a.png", "png bytes");
  testing::write_file(root / "media" / "b.png", std::string(100000, 'b'));
  testing::write_file(root / "media" / "图.png", "wide");
  Json one{{"files", Json::array({Json{{"source", "workspace://media/a.png"}}})}};
  Json first = value_of(app.invoke(2, "file:download-assets", one));
  Json second = value_of(app.invoke(3, "file:download-assets", one));
  EXPECT_EQ(first, (Json{{"success", true}, {"path", (downloads_ / "a.png").string()}, {"count", 1}}));
  EXPECT_EQ(second["path"], (downloads_ / "a-2.png").string());
  EXPECT_EQ(testing::read_file(downloads_ / "a-2.png"), "png bytes");

  Json several{{"defaultName", "batch"},
               {"files", Json::array({Json{{"source", "workspace://media/a.png"}},
                                      Json{{"source", "media/b.png"}, {"name", "a.png"}},
                                      Json{{"source", "workspace://media/图.png"}}})}};
  Json archived = value_of(app.invoke(4, "file:download-assets", several));
  EXPECT_EQ(archived, (Json{{"success", true}, {"path", (downloads_ / "batch.zip").string()}, {"count", 3}}));
  auto entries = archive_entries(downloads_ / "batch.zip");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"a.png", "png bytes"}));
  EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"a-2.png", std::string(100000, 'b')}));
  EXPECT_EQ(entries[2].first, "图.png");
  std::string bytes = testing::read_file(downloads_ / "batch.zip");
  EXPECT_EQ(le16(bytes, 10), 0);                        // 00:00:00
  EXPECT_EQ(le16(bytes, 12), (0 << 9) | (1 << 5) | 1);  // 1980-01-01
  EXPECT_EQ(le16(bytes, 6), 0);                         // ASCII name: no UTF-8 flag

  Json empty = value_of(app.invoke(5, "file:download-assets", Json{{"files", Json::array()}}));
  EXPECT_EQ(empty, (Json{{"success", false}, {"error", "没有可下载的文件"}}));
  Json missing = app.invoke(6, "file:download-assets", Json::object());
  EXPECT_EQ(missing["error"], "file:download-assets requires files");
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(FileChannelsE2e, TheSaveDialogNeedsADesktopSession) {
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  HeadlessSession app(ZARVO_PROGRAM);
  fs::path root = value_of(app.invoke(1, "file:preview-resolve", Json{{"source", "workspace://"}}))["absolutePath"]
                      .get<std::string>();
  testing::write_file(root / "a.png", "a");
  Json answer = app.invoke(2, "file:save-as", Json{{"source", "workspace://a.png"}});
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"], "save dialog is not available without a desktop session");
  EXPECT_EQ(app.finish(), 0);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

TEST_F(FileChannelsE2e, WorkflowImagesMaterialised) {
  HeadlessSession app(ZARVO_PROGRAM);
  fs::path root = value_of(app.invoke(1, "file:preview-resolve", Json{{"source", "workspace://"}}))["absolutePath"]
                      .get<std::string>();
  // "hello" in base64.
  Json item{{"dataUrl", "data:image/jpeg;BASE64,aGVsbG8="}};
  Json made = value_of(app.invoke(2, "file:workflow-assets:materialize", Json{{"items", Json::array({item})}}));
  ASSERT_EQ(made["assets"].size(), 1u) << made.dump();
  const Json& asset = made["assets"][0];
  fs::path written = asset["path"].get<std::string>();
  EXPECT_EQ(written.parent_path(), root / "uploads" / "workflow" / "draft");
  EXPECT_EQ(written.extension(), ".jpg");
  EXPECT_EQ(written.filename().string().rfind("image-", 0), 0u);
  EXPECT_EQ(asset["mimeType"], "image/jpeg");
  EXPECT_EQ(asset["sizeBytes"], 5);
  EXPECT_EQ(asset["sourceKind"], "upload");
  EXPECT_EQ(testing::read_file(written), "hello");

  Json thirteen = Json::array();
  for (int i = 0; i < 13; ++i) thirteen.push_back(item);
  Json refused = app.invoke(3, "file:workflow-assets:materialize", Json{{"items", thirteen}, {"taskId", "t13"}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], "单次最多支持 12 张图片");
  EXPECT_FALSE(fs::exists(root / "uploads" / "workflow" / "t13"));
  EXPECT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
