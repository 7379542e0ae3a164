// Diagnostic text shortening, value compaction, path kinds and path samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/system/diagnostic_text.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Characters that tell head from tail: "0123456789" over and over.
std::string digits(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += char('0' + i % 10);
  return out;
}

TEST(ShortenDiagnosticText, Cases) {
  std::string sixty_one = digits(61);
  std::string long_data = "DATA:Image/PNG;base64," + repeat("A", 5000);
  std::string no_comma = "data:" + repeat("x", 200);
  // "中" straddles the 120-byte mark of the header.
  std::string straddling = "data:" + repeat("x", 114) + "中中,payload";
  struct Case {
    std::string text;
    size_t limit;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {" \t\n\u3000 ", 10, ""},
           {"  " + digits(60) + "\n", 60, digits(60)},
           {sixty_one, 60, sixty_one.substr(0, 28) + "..." + sixty_one.substr(61 - 28)},
           {long_data, 5, "DATA:Image/PNG;base64;chars=5022"},
           {"  data:,x  ", 500, "data:;chars=7"},
           {no_comma, 1000, no_comma.substr(0, 120) + ";chars=205"},
           {straddling, 1000, "data:" + repeat("x", 114) + ";chars=" + std::to_string(text_char_count(straddling))},
           // Under a limit below 51 the kept head and tail are 24 characters each.
           {digits(60), 10, digits(60).substr(0, 24) + "..." + digits(60).substr(36)},
           // ... but a text they would overlap on stays whole rather than repeat itself.
           {digits(40), 10, digits(40)},
       }) {
    EXPECT_EQ(shorten_diagnostic_text(c.text, c.limit), c.expected) << c.text.substr(0, 40) << " / " << c.limit;
  }
}

TEST(ShortenDiagnosticText, CutsChineseByCharacters) {
  std::string text = repeat("视", 150) + repeat("频", 150);
  std::string out = shorten_diagnostic_text(text, 240);
  EXPECT_EQ(out, repeat("视", 118) + "..." + repeat("频", 118));
  EXPECT_TRUE(is_valid_utf8(out));
  EXPECT_EQ(shorten_diagnostic_text(repeat("视", 240), 240), repeat("视", 240));
}

TEST(CompactDiagnosticValue, CapsArraysObjectsAndStringsRecursively) {
  Json array = Json::array();
  for (int i = 0; i < 20; ++i) array.push_back(i);
  Json object = Json::object();
  for (int i = 0; i < 40; ++i) object["k" + std::to_string(100 + i)] = i;
  Json value = {{"list", array}, {"map", object},   {"nested", Json::array({digits(61), Json{{"deep", digits(61)}}})},
                {"flag", true},  {"none", nullptr}, {"num", 1.5}};
  Json out = compact_diagnostic_value(value, 60);
  ASSERT_EQ(out["list"].size(), 16u);
  EXPECT_EQ(out["list"][15], 15);
  ASSERT_EQ(out["map"].size(), 32u);
  EXPECT_TRUE(out["map"].contains("k131"));
  EXPECT_FALSE(out["map"].contains("k132"));
  std::string cut = digits(61).substr(0, 28) + "..." + digits(61).substr(33);
  EXPECT_EQ(out["nested"][0], cut);
  EXPECT_EQ(out["nested"][1]["deep"], cut);
  EXPECT_EQ(out["flag"], true);
  EXPECT_TRUE(out["none"].is_null());
  EXPECT_EQ(out["num"], 1.5);
  EXPECT_EQ(compact_diagnostic_value(Json(7), 1), Json(7));
}

TEST(ClassifyPathKind, Rules) {
  struct Case {
    std::string text, kind;
  };
  for (const Case& c : std::vector<Case>{
           {"  \t ", "empty"},
           {"HTTPS://Example.com/a.mp4", "http-url"},
           {" http://x ", "http-url"},
           {"example.com/a/b", "relative-or-token"},
           {"Data:text/plain,hi", "data-url"},
           {"blob:http://x/1", "blob-url"},
           {"file:C:/x", "file-url"},
           {"C:", "relative-or-token"},
           {"C:/", "windows-absolute"},
           {"d:\\clips\\a.mov", "windows-absolute"},
           {"?:/odd", "windows-absolute"},
           {"\\\\server\\share", "windows-unc"},
           {"/home/a.png", "posix-absolute"},
           {"clips\\a.mov", "backslash-path"},
           {"token", "relative-or-token"},
       }) {
    EXPECT_EQ(classify_path_kind(c.text), c.kind) << c.text;
  }
}

TEST(CollectPathSamples, QualifyingStringsAndLabels) {
  std::vector<Json> samples;
  collect_path_samples(Json{{"mime", "video/mp4"},
                            {"name", "COVER.PNG"},
                            {"word", "plain"},
                            {"ext", ".mp4"},
                            {"short", ".mp"},
                            {"blank", "   "},
                            {"n", 3}},
                       "request", samples);
  ASSERT_EQ(samples.size(), 3u);
  // Ascending key order: ext, mime, name.
  EXPECT_EQ(samples[0], (Json{{"kind", "relative-or-token"}, {"label", "request"}, {"value", ".mp4"}}));
  EXPECT_EQ(samples[1], (Json{{"kind", "relative-or-token"}, {"label", "request"}, {"value", "video/mp4"}}));
  EXPECT_EQ(samples[2], (Json{{"kind", "relative-or-token"}, {"label", "request"}, {"value", "COVER.PNG"}}));
  EXPECT_EQ(samples[0].dump(), R"({"kind":"relative-or-token","label":"request","value":".mp4"})");

  samples.clear();
  collect_path_samples(Json{{"thumbnailUrl", "https://x/t.jpg"},
                            {"prompt", "/srv/ref.png"},
                            {"Assets", Json::array({"a/b.png", Json{{"other", "c/d.png"}}})}},
                       "result", samples);
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[0]["label"], "Assets");
  EXPECT_EQ(samples[1]["label"], "Assets");
  EXPECT_EQ(samples[2]["label"], "result");
  EXPECT_EQ(samples[2]["kind"], "posix-absolute");
  EXPECT_EQ(samples[3]["label"], "thumbnailUrl");
  EXPECT_EQ(samples[3]["kind"], "http-url");
}

TEST(CollectPathSamples, NeverGrowsPastTwenty) {
  Json urls = Json::array();
  for (int i = 0; i < 25; ++i) urls.push_back("https://cdn.example/" + std::to_string(i) + ".png");
  std::vector<Json> samples;
  collect_path_samples(Json{{"image", urls}}, "request", samples);
  ASSERT_EQ(samples.size(), kMaxPathSamples);
  for (const Json& s : samples) EXPECT_EQ(s["label"], "image");
  EXPECT_EQ(samples.back()["value"], "https://cdn.example/19.png");
  collect_path_samples(Json("/more.png"), "result", samples);
  EXPECT_EQ(samples.size(), kMaxPathSamples);

  std::vector<Json> long_one;
  collect_path_samples(Json("/" + repeat("p", 400)), "x", long_one);
  ASSERT_EQ(long_one.size(), 1u);
  EXPECT_EQ(text_char_count(long_one[0]["value"].get<std::string>()), 118u + 3 + 118);
}

}  // namespace
}  // namespace zarvo
