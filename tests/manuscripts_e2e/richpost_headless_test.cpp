// Rich posts through the real program on a fresh home: saving a post package
// writes its content map (ids kept across an insert), page plan, page files,
// layout page, tokens and masters; a page break, a corrected plan and the
// type scale; the built-in theme installed and chosen, a legacy registry
// imported, a background outside the content root never embedded; and the
// export archive written whole or not at all; pages are drawn only where
// there is a desktop session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "helpers/file_utils.h"
#include "helpers/text_encodings.h"
#include "manuscripts/richpost_themes.h"
#include "records/record.h"
#include "support/headless_session.h"
#include "support/temp_env.h"
#include "support/zip_members.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSession;
using testing::reply_value;
using testing::TempEnv;
using testing::write_file;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "background pixels";

fs::path find_entry(const fs::path& home, const std::string& name) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename() == name) return it->path();
  }
  return {};
}

Json json_at(const fs::path& path) { return read_json_or_default(path, Json()); }
std::string text_at(const fs::path& path) { return read_utf8_file(path).value_or("<missing>"); }

void put_theme(const fs::path& themes, const std::string& id, const std::string& cover_background) {
  RichpostThemeSpec theme = default_richpost_theme();
  theme.id = id;
  theme.label = id;
  theme.source = "custom";
  theme.cover_background_path = cover_background;
  write_file(themes / id / (id + ".json"), richpost_theme_spec_to_value(theme).dump());
}

class RichpostE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(env_.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));
    app_ = std::make_unique<HeadlessSession>(ZARVO_PROGRAM);
  }
  Json value(const char* channel, const Json& payload) { return reply_value(app_->invoke(id_++, channel, payload)); }
  std::string failure(const char* channel, const Json& payload) {
    Json reply = app_->invoke(id_++, channel, payload);
    EXPECT_EQ(reply["ok"], false) << channel << " " << reply.dump();
    return reply.value("error", "");
  }
  Json save(const std::string& content, const Json& metadata = Json::object()) {
    Json answer = value("manuscripts:save", {{"path", "trip.zpost"}, {"content", content}, {"metadata", metadata}});
    EXPECT_EQ(answer["success"], true) << answer.dump();
    return answer;
  }
  // The first save makes the package; later calls find it.
  fs::path package() {
    if (package_.empty()) package_ = find_entry(env_.home(), "trip.zpost");
    return package_;
  }

  TempEnv env_;
  std::unique_ptr<HeadlessSession> app_;
  int id_ = 1;
  fs::path package_;
};

TEST_F(RichpostE2e, SavingAPostWritesItsPagesAndThemesApply) {
  save("# Day one\n\nWe walked.\n\nWe ate.", {{"packageKind", "post"}});
  const fs::path pkg = package();
  ASSERT_FALSE(pkg.empty());
  for (const char* file :
       {"content-map.json", "richpost-page-plan.json", "pages/page-001.html", "layout.html", "layout.tokens.json",
        "masters/cover.master.html", "masters/body.master.html", "masters/ending.master.html"})
    EXPECT_TRUE(fs::is_regular_file(pkg / file)) << file;
  Json map = json_at(pkg / "content-map.json");
  ASSERT_EQ(map["blocks"].size(), 3u);
  EXPECT_NE(text_at(pkg / "pages" / "page-001.html").find("We walked."), std::string::npos);

  // One paragraph inserted: the others keep their ids.
  save("# Day one\n\nFirst light.\n\nWe walked.\n\nWe ate.");
  Json again = json_at(pkg / "content-map.json");
  ASSERT_EQ(again["blocks"].size(), 4u);
  EXPECT_EQ(again["blocks"][0]["id"], map["blocks"][0]["id"]);
  EXPECT_EQ(again["blocks"][2]["id"], map["blocks"][1]["id"]);
  EXPECT_EQ(again["blocks"][3]["id"], map["blocks"][2]["id"]);
  EXPECT_EQ(json_at(pkg / "richpost-page-plan.json")["source"], "markdown-auto-reflow");

  save("# Day one\n\nWe walked.\n\n\n\nWe ate.");
  EXPECT_EQ(json_at(pkg / "richpost-page-plan.json")["source"], "markdown-page-break");

  // The built-in theme is in the store after the first listing; chosen by
  // id, its tokens and masters come into the package.
  const fs::path themes = pkg.parent_path().parent_path() / "themes";
  ASSERT_TRUE(fs::is_regular_file(themes / "crossroads-mint" / "crossroads-mint.json"));
  save("# Day one\n\nWe walked.", {{"richpostThemeId", "crossroads-mint"}});
  EXPECT_EQ(text_at(pkg / "layout.tokens.json"), text_at(themes / "crossroads-mint" / "layout.tokens.json"));
  for (const char* role : {"cover", "body", "ending"}) {
    const std::string master = std::string(role) + ".master.html";
    EXPECT_EQ(text_at(pkg / "masters" / master), text_at(themes / "crossroads-mint" / "masters" / master)) << role;
  }

  // A legacy registry in the package is imported into the store.
  RichpostThemeSpec legacy = default_richpost_theme();
  legacy.id = "Warm Paper";
  legacy.label = "Warm";
  write_file(pkg / "richpost-themes.json", Json{{"items", Json::array({richpost_theme_spec_to_value(legacy)})}}.dump());
  value("manuscripts:get-package-state", "trip.zpost");
  EXPECT_TRUE(fs::is_regular_file(themes / "warm-paper" / "warm-paper.json"));
  EXPECT_FALSE(fs::exists(pkg / "richpost-themes.json"));

  // A background inside the content root is embedded; the same picture named
  // by an absolute path outside it is not.
  const fs::path secret = env_.root() / "outside" / "secret.png";
  write_file(secret, kPng);
  write_file(themes / "inside" / "assets" / "bg.png", kPng);
  put_theme(themes, "inside", "themes/inside/assets/bg.png");
  put_theme(themes, "outside", secret.string());
  const std::string embedded = encode_base64(kPng);
  save("# Day one\n\nWe walked.", {{"richpostThemeId", "inside"}});
  EXPECT_NE(text_at(pkg / "pages" / "page-001.html").find(embedded), std::string::npos);
  save("# Day one\n\nWe walked.", {{"richpostThemeId", "outside"}});
  EXPECT_EQ(json_at(pkg / "manifest.json")["richpostThemeId"], "outside");
  EXPECT_EQ(text_at(pkg / "pages" / "page-001.html").find(embedded), std::string::npos);
  EXPECT_EQ(text_at(pkg / "layout.html").find(embedded), std::string::npos);
}

TEST_F(RichpostE2e, PageChannelsAndExports) {
  save("# Day one\n\nWe walked.\n\nWe ate.", {{"packageKind", "post"}});
  const fs::path pkg = package();
  ASSERT_FALSE(pkg.empty());
  Json map = json_at(pkg / "content-map.json");
  ASSERT_EQ(map["blocks"].size(), 3u);

  // A corrected plan applies.
  Json plan = {{"pages", Json::array({Json{{"blockIds", {map["blocks"][0]["id"]}}, {"master", "cover"}},
                                      Json{{"blockIds", {map["blocks"][1]["id"], map["blocks"][2]["id"]}}}})}};
  Json applied = value("manuscripts:apply-richpost-page-plan", {{"filePath", "trip.zpost"}, {"plan", plan}});
  EXPECT_EQ(applied["success"], true) << applied.dump();
  EXPECT_EQ(applied["plan"]["source"], "ui-corrected");
  ASSERT_EQ(applied["plan"]["pages"].size(), 2u);
  EXPECT_EQ(applied["plan"]["pages"][1]["blockIds"], Json::array({map["blocks"][1]["id"], map["blocks"][2]["id"]}));
  EXPECT_EQ(json_at(pkg / "richpost-page-plan.json"), applied["plan"]);
  EXPECT_NE(text_at(pkg / "pages" / "page-002.html").find("We ate."), std::string::npos);

  Json rendered = value("manuscripts:render-richpost-pages", {{"filePath", "trip.zpost"}, {"fontScale", 2}});
  EXPECT_EQ(rendered["success"], true);
  EXPECT_EQ(json_at(pkg / "manifest.json")["richpostTypography"], (Json{{"fontScale", 1.6}, {"lineHeightScale", 1.0}}));

  EXPECT_EQ(failure("manuscripts:generate-richpost-page-plan", {{"filePath", "trip.zpost"}}), "图文分页方案功能已下线");

  // Pages are drawn only by a desktop session's renderer.
  Json drawn =
      app_->command(id_++, "render_richpost_pages",
                    {{"filePath", "trip.zpost"}, {"pageIds", {"page-001"}}, {"fontScale", 1}, {"lineHeightScale", 1}});
  EXPECT_EQ(drawn["ok"], false) << drawn.dump();
  EXPECT_EQ(drawn.value("error", ""), "page rendering is not available without a desktop session");

  // The archive of two pages holds two members; a failing entry, or a name
  // that climbs out, leaves it as it was.
  const fs::path archive = env_.root() / "exports" / "trip.zip";
  Json two = Json::array({Json{{"name", "page-001.png"}, {"dataBase64", encode_base64("one")}},
                          Json{{"name", "page-002.png"}, {"dataBase64", encode_base64("two")}}});
  Json written = value("manuscripts:save-richpost-export-archive",
                       {{"outputPath", (env_.root() / "exports" / "trip").string()}, {"entries", two}});
  EXPECT_EQ(written, (Json{{"entryCount", 2}, {"path", archive.string()}, {"success", true}}));
  EXPECT_EQ(testing::zip_member_names(archive), (std::vector<std::string>{"page-001.png", "page-002.png"}));
  const std::string before = text_at(archive);
  Json broken = Json::array({two[0], Json{{"name", "page-002.png"}}});
  EXPECT_EQ(failure("manuscripts:save-richpost-export-archive",
                    {{"outputPath", archive.string()}, {"entries", broken}}),
            "第 2 个导出文件缺少 dataBase64");
  Json climbing = Json::array({Json{{"name", "../x"}, {"dataBase64", encode_base64("x")}}});
  EXPECT_EQ(failure("manuscripts:save-richpost-export-archive",
                    {{"outputPath", archive.string()}, {"entries", climbing}}),
            "第 1 个导出文件名称无效");
  EXPECT_EQ(text_at(archive), before);
  EXPECT_FALSE(fs::exists(env_.root() / "x"));
}

}  // namespace
}  // namespace zarvo
