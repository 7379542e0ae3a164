// The pages' shared words: templates and roles, CSS text and variable names,
// the typography factors and the export path's extension.
#include <gtest/gtest.h>

#include "manuscripts/richpost_pages/richpost_typography.h"
#include "manuscripts/richpost_pages/richpost_vocabulary.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(RichpostVocabulary, TemplatesAndRoles) {
  struct Case {
    Json value;
    const char* normal;
  } cases[] = {{" quote ", "quote"},    {"Quote", "text-stack"}, {"image_focus", "text-stack"}, {3, "text-stack"},
               {nullptr, "text-stack"}, {"cover", "cover"},      {"image-focus", "image-focus"}};
  for (const Case& c : cases) EXPECT_EQ(normalize_page_template_value(c.value), c.normal) << c.value.dump();
  EXPECT_EQ(default_master_for_template("ending"), "ending");
  EXPECT_EQ(default_master_for_template("quote"), "body");
  EXPECT_EQ(page_role("hero-dark", "quote"), "body");
  EXPECT_EQ(page_role("cover", "text-stack"), "cover");
  EXPECT_EQ(page_role("ending", "cover"), "ending");
  EXPECT_EQ(page_role("hero-dark", "cover"), "cover");
}

TEST(RichpostVocabulary, CssTextAndNames) {
  EXPECT_EQ(css_text_of_value("  #111  "), "#111");
  EXPECT_EQ(css_text_of_value(12), "12");
  EXPECT_EQ(css_text_of_value(-3), "-3");
  EXPECT_EQ(css_text_of_value(1.5), "1.5");
  EXPECT_EQ(css_text_of_value(1.0), "1.0");
  EXPECT_EQ(css_text_of_value(true), "true");
  EXPECT_FALSE(css_text_of_value(""));
  EXPECT_FALSE(css_text_of_value(Json::object()));
  EXPECT_FALSE(css_text_of_value(nullptr));
  EXPECT_FALSE(css_var_name("color"));
  EXPECT_FALSE(css_var_name("--rb-gap_x"));
  EXPECT_FALSE(css_var_name("--RB-gap"));
  EXPECT_FALSE(css_var_name("--rb"));
  EXPECT_EQ(css_var_name(" --rb-gap "), "--rb-gap");
  Json vars = {{"--rb-a", "old"}};
  merge_css_vars(vars, Json{{"--rb-a", " new "}, {" --rb-b", 2}, {"--rb-c", nullptr}, {"x", "y"}, {"--rb-b ", "last"}});
  EXPECT_EQ(vars, (Json{{"--rb-a", "new"}, {"--rb-b", "last"}}));  // " --rb-b" < "--rb-b " in byte order
  merge_css_vars(vars, Json::array({1}));
  EXPECT_EQ(vars.size(), 2u);
}

TEST(RichpostVocabulary, TypographyReadsBoundedAndRounded) {
  struct Case {
    Json typography;
    double font;
    double line;
  } cases[] = {{Json{{"fontScale", 2}, {"lineHeightScale", 1.45}}, 1.6, 1.4},
               {Json{{"fontScale", 0.5}}, 0.8, 1},
               {Json{{"fontScale", 1.234}}, 1.23, 1},
               {Json{{"fontScale", 1.237}}, 1.24, 1},
               {Json{{"fontScale", 1.125}}, 1.13, 1},
               {Json{{"fontScale", "1.2"}}, 1, 1},
               {Json::array({1.2, 1.3}), 1, 1}};
  for (const Case& c : cases) {
    RichpostTypography t = richpost_typography(Json{{"richpostTypography", c.typography}});
    EXPECT_DOUBLE_EQ(t.font_scale, c.font) << c.typography.dump();
    EXPECT_DOUBLE_EQ(t.line_height_scale, c.line) << c.typography.dump();
  }
  EXPECT_DOUBLE_EQ(richpost_typography(Json::object()).font_scale, 1);
  EXPECT_DOUBLE_EQ(richpost_typography(Json("x")).line_height_scale, 1);
}

TEST(RichpostVocabulary, TypographySaves) {
  Json manifest = {{"richpostTypography", {{"fontScale", 1.2}, {"extra", 1}}}};
  save_richpost_typography(manifest, 1, 1.1);
  EXPECT_EQ(manifest["richpostTypography"], (Json{{"fontScale", 1}, {"lineHeightScale", 1.1}}));
  save_richpost_typography(manifest, 1.0004, 0.9995);
  EXPECT_FALSE(manifest.contains("richpostTypography"));
  save_richpost_typography(manifest, std::nan(""), 1.2);
  EXPECT_EQ(manifest["richpostTypography"]["fontScale"], nullptr);
  Json not_object = Json::array();
  save_richpost_typography(not_object, 1.2, 1.2);
  EXPECT_EQ(not_object, Json::array());
}

TEST(RichpostVocabulary, ExportExtension) {
  struct Case {
    const char* path;
    const char* result;
  } cases[] = {{"/tmp/report", "/tmp/report.zip"},     {"/tmp/report.ZIP", "/tmp/report.ZIP"},
               {"/tmp/report.tar", "/tmp/report.tar"}, {"/", "/export.zip"},
               {"/tmp/report/", "/tmp/report.zip"},    {"report", "report.zip"}};
  for (const Case& c : cases) EXPECT_EQ(with_export_extension(c.path, "zip"), fs::path(c.result)) << c.path;
  EXPECT_EQ(with_export_extension("/tmp/a", ".zip"), fs::path("/tmp/a.zip"));
}

}  // namespace
}  // namespace zarvo
