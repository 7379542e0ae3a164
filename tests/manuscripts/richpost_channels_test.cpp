// The rich-post channels through the dispatcher: the package check and its
// refusals, the retired generator, a corrected plan applied, the type scale
// stored bounded before the reflow, and the exports (the save dialog with
// its default folder and name, archives written whole or not at all, member
// names kept to one plain file name, strict Base64, atomic images and the
// card preview kept in a real folder of the package).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/manuscripts/richpost_channels.h"
#include "commands/system/desktop_services.h"
#include "helpers/text_encodings.h"
#include "manuscripts_fixture.h"
#include "support/zip_members.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::ManuscriptsHome;
using testing::refusal;
using testing::write_file;

std::vector<std::string> entries_beside(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RichpostChannels : public ManuscriptsHome {
 protected:
  void SetUp() override {
    ManuscriptsHome::SetUp();
    DesktopServices services;
    services.save_file_dialog = [this](const std::string& title, const std::string& proposed,
                                       const std::optional<fs::path>& initial) -> Result<std::optional<std::string>> {
      dialog_calls_.push_back(title + "|" + proposed + "|" + (initial ? initial->string() : "-"));
      return chosen_;
    };
    install_desktop_services(std::move(services));
    post_ = root_ / "trip.notes";
    write_file(post_ / "manifest.json", R"({"packageKind": " Post ", "title": "  "})");
    write_file(post_ / "content.md", "# Day one\n\nWe walked.\n\nWe ate.");
    write_file(root_ / "essay" / "manifest.json", R"({"packageKind": "article"})");
  }
  void TearDown() override { install_desktop_services(DesktopServices{}); }
  std::string failure(std::string_view channel, const Json& payload, ChannelCaller caller = ChannelCaller::Window) {
    auto answer = call(channel, payload, caller);
    EXPECT_FALSE(answer.ok()) << channel << " " << payload.dump();
    return answer.ok() ? "<ok>" : answer.error();
  }
  Json manifest() { return Json::parse(text(post_ / "manifest.json")); }

  fs::path post_;
  std::optional<std::string> chosen_;
  std::vector<std::string> dialog_calls_;
};

constexpr const char* kGenerate = "manuscripts:generate-richpost-page-plan";
constexpr const char* kApply = "manuscripts:apply-richpost-page-plan";
constexpr const char* kRender = "manuscripts:render-richpost-pages";
constexpr const char* kPick = "manuscripts:pick-richpost-export-path";
constexpr const char* kArchive = "manuscripts:save-richpost-export-archive";
constexpr const char* kImage = "manuscripts:save-richpost-export-image";
constexpr const char* kPreview = "manuscripts:save-richpost-card-preview";

TEST_F(RichpostChannels, PackageCheckRefusals) {
  const Json wrong_kind = refusal("Only richpost packages support page plans");
  struct Case {
    const char* channel;
    Json payload;
    Json answer;
  };
  const std::vector<Case> cases = {
      {kGenerate, Json::object(), refusal("filePath is required")},
      {kGenerate, {{"filePath", "  "}, {"path", 3}}, refusal("filePath is required")},
      {kRender, {{"path", nullptr}}, refusal("filePath is required")},
      {kApply, {{"path", "nowhere"}, {"plan", Json::array()}}, refusal("plan is required")},
      {kApply, {{"path", "nowhere"}}, refusal("plan is required")},
      {kApply, {{"path", "nowhere"}, {"plan", Json::object()}}, refusal("Not a manuscript package")},
      {kGenerate, {{"filePath", "essay"}}, wrong_kind},
      {kRender, {{"filePath", "essay"}}, wrong_kind},
      {kApply, {{"filePath", "essay"}, {"plan", Json::object()}}, wrong_kind},
      {kGenerate, {{"filePath", "trip.notes/content.md"}}, refusal("Not a manuscript package")},
      {kPick, {{"filePath", "essay"}}, refusal("Only richpost packages support image export")},
      // Without a path the pick works on the manuscripts root, which is no post.
      {kPick, Json::object(), refusal("Only richpost packages support image export")},
      {kPreview, {{"filePath", "gone"}, {"dataBase64", "AA=="}}, refusal("Not a manuscript package")},
  };
  for (const Case& c : cases) EXPECT_EQ(ok(c.channel, c.payload), c.answer) << c.channel << " " << c.payload.dump();
  EXPECT_EQ(failure(kGenerate, {{"filePath", (env_.root() / "outside").string()}}), "Path is outside manuscripts root");
  EXPECT_TRUE(dialog_calls_.empty());
}

TEST_F(RichpostChannels, GenerateIsRetiredAndWritesNothing) {
  EXPECT_EQ(failure(kGenerate, {{"filePath", " "}, {"path", "trip.notes"}, {"modelConfig", {{"x", 1}}}}),
            "图文分页方案功能已下线");
  EXPECT_FALSE(fs::exists(post_ / "richpost-page-plan.json"));
  EXPECT_FALSE(fs::exists(post_ / "content-map.json"));
}

TEST_F(RichpostChannels, ApplyWritesTheCorrectedPlan) {
  ASSERT_EQ(ok(kRender, {{"filePath", "trip.notes"}})["success"], true);
  Json map = Json::parse(text(post_ / "content-map.json"));
  ASSERT_EQ(map["blocks"].size(), 3u);
  EXPECT_EQ(map["title"], "trip");  // a blank title: the folder name's stem
  const std::string first = map["blocks"][0]["id"], second = map["blocks"][1]["id"], third = map["blocks"][2]["id"];
  Json plan = {{"pages", Json::array({Json{{"blockIds", {first, third}}, {"master", "cover"}},
                                      Json{{"blockIds", {second}}, {"template", "text-only"}}})}};
  Json answer = ok(kApply, {{"filePath", "trip.notes"}, {"plan", plan}});
  ASSERT_EQ(answer["success"], true) << answer.dump();
  EXPECT_EQ(answer["plan"], Json::parse(text(post_ / "richpost-page-plan.json")));
  EXPECT_EQ(answer["plan"]["source"], "ui-corrected");
  ASSERT_EQ(answer["plan"]["pages"].size(), 2u);
  EXPECT_EQ(answer["plan"]["pages"][0]["blockIds"], Json::array({first, third}));
  EXPECT_EQ(answer["plan"]["pages"][1]["blockIds"], Json::array({second}));
  EXPECT_TRUE(answer["state"].is_object());
  EXPECT_NE(text(post_ / "pages" / "page-001.html").find("We ate."), std::string::npos);
  EXPECT_TRUE(manifest()["updatedAt"].is_number_integer());
}

TEST_F(RichpostChannels, RenderStoresBoundedTypographyThenReflows) {
  struct Case {
    Json payload;
    Json typography;  // null: the key removed
  };
  const std::vector<Case> cases = {
      {{{"fontScale", 2}}, {{"fontScale", 1.6}, {"lineHeightScale", 1.0}}},
      {{{"fontScale", 0.5}, {"lineHeightScale", 1.234}}, {{"fontScale", 0.8}, {"lineHeightScale", 1.23}}},
      {{{"lineHeightScale", 9}}, {{"fontScale", 0.8}, {"lineHeightScale", 1.4}}},  // the stored font scale kept
      {{{"fontScale", 1}, {"lineHeightScale", 1.0004}}, nullptr},
  };
  write_file(post_ / "manifest.json", R"({"packageKind": "post", "updatedAt": 5})");
  for (const Case& c : cases) {
    Json payload = c.payload;
    payload["filePath"] = "trip.notes";
    Json answer = ok(kRender, payload);
    ASSERT_EQ(answer["success"], true) << answer.dump();
    EXPECT_TRUE(answer["state"].is_object());
    Json stored = manifest();
    if (c.typography.is_null()) EXPECT_FALSE(stored.contains("richpostTypography")) << payload.dump();
    else EXPECT_EQ(stored["richpostTypography"], c.typography) << payload.dump();
    EXPECT_TRUE(stored["updatedAt"].is_number_integer());
    EXPECT_GT(stored["updatedAt"].get<int64_t>(), 5);
  }
  EXPECT_TRUE(fs::is_regular_file(post_ / "pages" / "page-001.html"));
  EXPECT_TRUE(fs::is_regular_file(post_ / "layout.html"));

  // A scale sent as text leaves the typography untouched and only reflows.
  write_file(
      post_ / "manifest.json",
      R"({"packageKind": "post", "updatedAt": 5, "richpostTypography": {"fontScale": 1.2, "lineHeightScale": 1}})");
  fs::remove(post_ / "layout.html");
  EXPECT_EQ(ok(kRender, {{"filePath", "trip.notes"}, {"fontScale", "2"}})["success"], true);
  EXPECT_EQ(manifest()["richpostTypography"], (Json{{"fontScale", 1.2}, {"lineHeightScale", 1}}));
  EXPECT_TRUE(fs::is_regular_file(post_ / "layout.html"));
}

TEST_F(RichpostChannels, PickProposesAnArchiveInDownloadsElseThePackage) {
  EXPECT_EQ(ok(kPick, {{"filePath", "trip.notes"}}), (Json{{"canceled", true}, {"success", true}}));
  ASSERT_EQ(dialog_calls_.size(), 1u);
  const fs::path fallback = post_ / "exports" / "xiaohongshu";
  EXPECT_TRUE(dialog_calls_[0].starts_with("选择导出压缩包位置|trip-notes-")) << dialog_calls_[0];
  EXPECT_TRUE(dialog_calls_[0].ends_with(".zip|" + fallback.string())) << dialog_calls_[0];
  EXPECT_TRUE(fs::is_directory(fallback));

  write_file(env_.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  struct Case {
    std::string chosen, answered;
  };
  for (const Case& c : std::vector<Case>{{"/out/trip", "/out/trip.zip"},
                                         {"/out/trip.ZIP", "/out/trip.ZIP"},
                                         {"/out/trip.final", "/out/trip.final"}}) {
    chosen_ = c.chosen;
    EXPECT_EQ(ok(kPick, {{"filePath", "trip.notes"}}),
              (Json{{"canceled", false}, {"path", c.answered}, {"success", true}}));
  }
  EXPECT_TRUE(dialog_calls_.back().ends_with(".zip|" + (env_.home() / "Fetched").string())) << dialog_calls_.back();
  EXPECT_TRUE(fs::is_directory(env_.home() / "Fetched"));
}

TEST_F(RichpostChannels, ArchiveHoldsEveryEntryInOrder) {
  const fs::path out = env_.root() / "out";
  EXPECT_EQ(ok(kArchive, {{"outputPath", " "}, {"entries", Json::array()}}), refusal("outputPath is required"));
  EXPECT_EQ(ok(kArchive, {{"outputPath", (out / "a").string()}, {"entries", Json::array()}}),
            refusal("entries is required"));
  EXPECT_EQ(ok(kArchive, {{"outputPath", (out / "a").string()}, {"entries", "x"}}), refusal("entries is required"));
  // With and without padding, the same bytes; two members may share a name.
  Json entries = Json::array({Json{{"name", " page-1.png "}, {"dataBase64", encode_base64("one!")}},
                              Json{{"name", "page-1.png"}, {"dataBase64", " b25lIQ "}}});
  Json answer = ok(kArchive, {{"outputPath", (out / "deep" / "export").string()}, {"entries", entries}});
  const fs::path archive = out / "deep" / "export.zip";
  EXPECT_EQ(answer, (Json{{"entryCount", 2}, {"path", archive.string()}, {"success", true}}));
  using Members = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(testing::zip_members(archive, false), (Members{{"page-1.png", "one!"}, {"page-1.png", "one!"}}));
}

TEST_F(RichpostChannels, FailingEntryLeavesTheEarlierArchive) {
  const fs::path out = env_.root() / "out";
  const fs::path archive = out / "pages.zip";
  Json good = Json::array({Json{{"name", "page-001.png"}, {"dataBase64", encode_base64("first")}},
                           Json{{"name", "page-002.png"}, {"dataBase64", encode_base64("second")}}});
  ASSERT_EQ(ok(kArchive, {{"outputPath", archive.string()}, {"entries", good}})["entryCount"], 2);
  const std::string before = testing::read_file(archive);
  const Json first = good[0];
  struct Case {
    Json second;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Json{{"name", "b.png"}}, "第 2 个导出文件缺少 dataBase64"},
      {Json{{"dataBase64", "AA=="}}, "第 2 个导出文件缺少 name"},
      {Json("text"), "第 2 个导出文件缺少 name"},
      {Json{{"name", "../x"}, {"dataBase64", "AA=="}}, "第 2 个导出文件名称无效"},
      {Json{{"name", "a/b.png"}, {"dataBase64", "AA=="}}, "第 2 个导出文件名称无效"},
      {Json{{"name", "a\\b.png"}, {"dataBase64", "AA=="}}, "第 2 个导出文件名称无效"},
      {Json{{"name", ".."}, {"dataBase64", "AA=="}}, "第 2 个导出文件名称无效"},
      {Json{{"name", "b.png"}, {"dataBase64", "data:image/png;base64,AAAA"}}, "Invalid symbol 58, offset 4."},
      {Json{{"name", "b.png"}, {"dataBase64", "AA AA"}}, "Invalid symbol 32, offset 2."},
      {Json{{"name", "b.png"}, {"dataBase64", "AAA=="}}, "Invalid padding"},
      {Json{{"name", "b.png"}, {"dataBase64", "AAAAA"}}, "Invalid input length: 5"},
      {Json{{"name", "b.png"}, {"dataBase64", "AB"}}, "Invalid last symbol 66, offset 1."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure(kArchive, {{"outputPath", archive.string()}, {"entries", Json::array({first, c.second})}}),
              c.error)
        << c.second.dump();
    EXPECT_EQ(testing::read_file(archive), before) << c.second.dump();
  }
  EXPECT_EQ(entries_beside(out), std::vector<std::string>{"pages.zip"});  // no temporary file left
}

TEST_F(RichpostChannels, ArchiveLimits) {
  const fs::path archive = env_.root() / "out" / "many.zip";
  Json many = Json::array();
  for (int i = 0; i < 501; ++i)
    many.push_back(Json{{"name", "p" + std::to_string(i) + ".png"}, {"dataBase64", "AA=="}});
  EXPECT_EQ(failure(kArchive, {{"outputPath", archive.string()}, {"entries", many}}), "一次最多导出 500 个文件");
  many.erase(many.size() - 1);
  EXPECT_EQ(ok(kArchive, {{"outputPath", archive.string()}, {"entries", many}})["entryCount"], 500);
  // A text whose bytes would pass 64 MiB is refused before it is decoded.
  Json large =
      Json::array({Json{{"name", "big.png"}, {"dataBase64", std::string((uint64_t{64} << 20) / 3 * 4 + 8, 'A')}}});
  EXPECT_EQ(failure(kArchive, {{"outputPath", archive.string()}, {"entries", large}}), "第 1 个导出文件超过 64 MiB");
  EXPECT_EQ(testing::zip_members(archive).size(), 500u);
}

TEST_F(RichpostChannels, ExportImageIsWrittenWhole) {
  const fs::path target = env_.root() / "out" / "new" / "page.png";
  EXPECT_EQ(ok(kImage, {{"dataBase64", "AA=="}}), refusal("outputPath is required"));
  EXPECT_EQ(ok(kImage, {{"outputPath", target.string()}}), refusal("dataBase64 is required"));
  EXPECT_EQ(ok(kImage, {{"outputPath", target.string()}, {"dataBase64", encode_base64("png")}}),
            (Json{{"path", target.string()}, {"success", true}}));
  EXPECT_EQ(testing::read_file(target), "png");
  EXPECT_EQ(failure(kImage, {{"outputPath", target.string()}, {"dataBase64", "A*=="}}), "Invalid symbol 42, offset 1.");
  EXPECT_EQ(testing::read_file(target), "png");
  EXPECT_EQ(entries_beside(target.parent_path()), std::vector<std::string>{"page.png"});
}

TEST_F(RichpostChannels, CardPreviewIsKeptInThePackage) {
  write_file(root_ / "bare" / "notes.md", "x");
  for (const char* package : {"essay", "bare", "trip.notes"}) {
    Json answer = ok(kPreview, {{"filePath", package}, {"dataBase64", encode_base64("card")}});
    const fs::path file = root_ / package / "previews" / "card-first-page.png";
    EXPECT_EQ(answer["success"], true) << package;
    EXPECT_EQ(answer["path"], file.string());
    EXPECT_EQ(answer["fileUrl"], "file://" + file.string());
    EXPECT_TRUE(answer["updatedAt"].is_number_integer());
    EXPECT_EQ(testing::read_file(file), "card");
  }
  // A second call replaces the file and answers a newer time.
  const fs::path card = post_ / "previews" / "card-first-page.png";
  const int64_t first = ok(kPreview, {{"filePath", "trip.notes"}, {"dataBase64", encode_base64("a")}})["updatedAt"];
  fs::last_write_time(card, fs::last_write_time(card) - std::chrono::hours(1));
  Json again = ok(kPreview, {{"filePath", "trip.notes"}, {"dataBase64", encode_base64("again")}});
  EXPECT_GT(again["updatedAt"].get<int64_t>(), first - 3'600'000);
  EXPECT_EQ(testing::read_file(card), "again");
  EXPECT_EQ(ok(kPreview, {{"dataBase64", "AA=="}}), refusal("filePath is required"));
  EXPECT_EQ(ok(kPreview, {{"filePath", "trip.notes"}}), refusal("dataBase64 is required"));

  // A "previews" that links out of the package takes no write.
  const fs::path outside = env_.root() / "outside";
  fs::create_directories(outside);
  fs::remove_all(root_ / "essay" / "previews");
  fs::create_directory_symlink(outside, root_ / "essay" / "previews");
  EXPECT_EQ(failure(kPreview, {{"filePath", "essay"}, {"dataBase64", "AA=="}}),
            "\"previews\" is not a folder of the package");
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(RichpostChannels, OnlyAPersonExports) {
  const fs::path target = env_.root() / "out" / "agent.png";
  const Json payloads[] = {{{"filePath", "trip.notes"}},
                           {{"outputPath", target.string()},
                            {"entries", Json::array({Json{{"name", "a"}, {"dataBase64", "AA=="}}})}},
                           {{"outputPath", target.string()}, {"dataBase64", "AA=="}},
                           {{"filePath", "trip.notes"}, {"dataBase64", "AA=="}}};
  const char* channels[] = {kPick, kArchive, kImage, kPreview};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(failure(channels[i], payloads[i], ChannelCaller::AgentTool), std::string(kRichpostExportRefusal));
  EXPECT_FALSE(fs::exists(target.parent_path()));
  EXPECT_FALSE(fs::exists(post_ / "previews"));
  EXPECT_TRUE(dialog_calls_.empty());
  // The page channels stay open to the agent.
  EXPECT_EQ(failure(kGenerate, {{"filePath", "trip.notes"}}, ChannelCaller::AgentTool), "图文分页方案功能已下线");
}

}  // namespace
}  // namespace zarvo
