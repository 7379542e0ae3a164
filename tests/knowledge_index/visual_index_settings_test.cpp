// The visual index and parser settings (defaults, bounds, the route) and the
// currency test of stored visual results.
#include "knowledge_index/visual_index_settings.h"

#include <gtest/gtest.h>

#include "ai_model_manager/model_config.h"
#include "document_parse/visual_llm.h"
#include "knowledge_index/visual_staleness.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

VisualIndexSettings settings_of(const Json& settings) { return visual_index_settings_from(settings, settings); }

TEST(VisualIndexSettings, NumbersAreBoundedAndBadValuesGiveTheDefault) {
  struct Case {
    const char* key;
    Json value;
    uint64_t expected;
  };
  auto read = [](const char* key, const Json& value) -> uint64_t {
    VisualIndexSettings s = settings_of(Json{{key, value}});
    const std::string k = key;
    if (k == "visual_index_timeout_seconds") return s.timeout_seconds;
    if (k == "visual_index_max_image_edge") return s.max_image_edge;
    if (k == "visual_index_pdf_max_pages") return s.pdf_max_pages;
    if (k == "visual_index_pdf_render_dpi") return s.pdf_render_dpi;
    return s.concurrency;
  };
  const Case cases[] = {
      {"visual_index_timeout_seconds", 5, 10},
      {"visual_index_timeout_seconds", 1000, 300},
      {"visual_index_timeout_seconds", " +45 ", 45},
      {"visual_index_timeout_seconds", -3, 90},
      {"visual_index_timeout_seconds", 2.5, 90},
      {"visual_index_timeout_seconds", "abc", 90},
      {"visual_index_timeout_seconds", "+", 90},
      {"visual_index_timeout_seconds", "-5", 90},
      {"visual_index_timeout_seconds", "", 90},
      {"visual_index_timeout_seconds", true, 90},
      {"visual_index_timeout_seconds", "18446744073709551615", 300},
      {"visual_index_timeout_seconds", "18446744073709551616", 90},
      {"visual_index_max_image_edge", 100, 512},
      {"visual_index_max_image_edge", 9999, 4096},
      {"visual_index_pdf_max_pages", 0, 1},
      {"visual_index_pdf_max_pages", 500, 200},
      {"visual_index_pdf_render_dpi", 50, 72},
      {"visual_index_concurrency", 0, 1},
      {"visual_index_concurrency", 8, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.key, c.value), c.expected) << c.key << " " << c.value.dump();

  VisualIndexSettings defaults = settings_of(Json::array());
  EXPECT_EQ(defaults.timeout_seconds, 90u);
  EXPECT_EQ(defaults.pdf_max_pages, 12u);
  EXPECT_EQ(defaults.max_image_edge, 1536u);
  EXPECT_EQ(defaults.pdf_render_dpi, 144u);
  EXPECT_EQ(defaults.concurrency, 1u);
  EXPECT_TRUE(defaults.skip_small_images);
  EXPECT_TRUE(defaults.enabled);
  EXPECT_EQ(defaults.endpoint, std::nullopt);
}

TEST(VisualIndexSettings, FlagsTextsAndPromptVersion) {
  EXPECT_TRUE(settings_of(Json{{"visual_index_skip_small_images", "false"}}).skip_small_images);
  EXPECT_FALSE(settings_of(Json{{"visual_index_skip_small_images", false}}).skip_small_images);
  EXPECT_EQ(settings_of(Json{{"visual_index_prompt_version", "visual-manifest-v1"}}).prompt_version,
            "visual-manifest-v2-zh");
  EXPECT_EQ(settings_of(Json{{"visual_index_prompt_version", "  mine  "}}).prompt_version, "mine");
  EXPECT_EQ(settings_of(Json{{"visual_index_prompt_version", "  "}}).prompt_version, "visual-manifest-v2-zh");

  auto plain = settings_of(Json{{"visual_index_endpoint", " https://v.example "},
                                {"visual_index_api_key", "k"},
                                {"visual_index_model", "  "}});
  EXPECT_EQ(plain.endpoint, "https://v.example");
  EXPECT_EQ(plain.api_key, "k");
  EXPECT_EQ(plain.model, std::nullopt);
}

TEST(VisualIndexSettings, TheVisualIndexRouteWinsOverTheSettings) {
  Json session{{"accessToken", "at"}, {"apiKey", "sk-session"}};
  Json settings{{"zarvo_auth_session_json", session.dump()},
                {"zarvo_official_base_url", "https://official.example/"},
                {"visual_index_model", "vision-1"},
                {"visual_index_endpoint", "https://ignored.example"},
                {"visual_index_api_key", "ignored"}};
  normalize_model_settings(settings);
  auto routed = settings_of(settings);
  EXPECT_EQ(routed.endpoint, "https://official.example/zarvo/v1");
  EXPECT_EQ(routed.api_key, "sk-session");
  EXPECT_EQ(routed.model, "vision-1");

  // The route is resolved over the copy holding the session, the rest over
  // the settings themselves.
  Json without_session = settings;
  without_session.erase("zarvo_auth_session_json");
  without_session["visual_index_timeout_seconds"] = 20;
  auto split = visual_index_settings_from(without_session, settings);
  EXPECT_EQ(split.api_key, "sk-session");
  EXPECT_EQ(split.timeout_seconds, 20u);
}

TEST(ParserSettings, EndpointsFromEitherKeyAndTheTimeout) {
  auto p = parser_settings_from(Json{{"docling_endpoint", " "},
                                     {"parser_docling_endpoint", " http://d "},
                                     {"tika_endpoint", "http://t"},
                                     {"parser_tika_endpoint", "http://ignored"},
                                     {"parser_unstructured_endpoint", 5},
                                     {"parser_api_key", " key "},
                                     {"parser_timeout_seconds", "+400"}});
  EXPECT_EQ(p.docling_endpoint, "http://d");
  EXPECT_EQ(p.tika_endpoint, "http://t");
  EXPECT_EQ(p.unstructured_endpoint, std::nullopt);
  EXPECT_EQ(p.api_key, "key");
  EXPECT_EQ(p.timeout_seconds, 300u);
  EXPECT_EQ(parser_settings_from(Json{{"parser_timeout_seconds", 3}}).timeout_seconds, 10u);
  EXPECT_EQ(parser_settings_from(Json("x")).timeout_seconds, 90u);
}

TEST(VisualIndexSettings, LoadedFromTheStateEachTime) {
  testing::TempEnv env;
  auto state =
      testing::make_test_app_state(env, Json{{"visual_index_concurrency", 3}, {"parser_tika_endpoint", "http://t"}});
  EXPECT_EQ(load_visual_index_settings(*state).value().concurrency, 3u);
  EXPECT_EQ(load_parser_settings(*state).value().tika_endpoint, "http://t");
}

// Staleness ------------------------------------------------------------------

VisualIndexSettings usable_settings() {
  VisualIndexSettings s;
  s.endpoint = "https://vision.example";
  s.model = "vision-1";
  return s;
}

Json current_page(const VisualIndexSettings& s, const std::string& unit) {
  return Json{{"schemaVersion", "zarvo.visual_manifest.v1"},
              {"source", {{"unitId", unit}}},
              {"analysis",
               {{"processingMode", "visual_llm"},
                {"model", "vision-1"},
                {"promptVersion", s.prompt_version},
                {"configSignature", visual_index_config_signature(s)}}}};
}

CanonicalDocument document(const std::string& type, std::optional<Json> manifest,
                           const std::string& origin = "native") {
  CanonicalDocument d;
  d.source_type = type;
  d.content_origin = origin;
  d.visual_manifest = std::move(manifest);
  return d;
}

using Units = std::optional<std::vector<std::string>>;

TEST(StaleVisualUnits, KindsPagesAndSettings) {
  const auto s = usable_settings();
  const Json current = current_page(s, "u1");
  auto with = [&](const char* key, Json value) {
    Json page = current_page(s, "u2");
    page["analysis"][key] = std::move(value);
    return page;
  };
  Json other_schema = current_page(s, "u3");
  other_schema["schemaVersion"] = "zarvo.visual_manifest.v0";
  Json no_analysis = current_page(s, "");
  no_analysis.erase("analysis");

  struct Case {
    std::string name;
    CanonicalDocument document;
    std::optional<VisualIndexSettings> settings;
    Units expected;
  };
  const Case cases[] = {
      {"image without manifest", document(" PNG ", std::nullopt), s, std::vector<std::string>{}},
      {"markdown, native", document("md", std::nullopt), s, std::nullopt},
      {"visual origin without manifest", document("pdf", std::nullopt, "visual_llm"), s, std::vector<std::string>{}},
      {"pdf without manifest", document("pdf", std::nullopt), s, std::nullopt},
      {"current single page", document("png", current), s, std::nullopt},
      {"empty pages", document("pdf", Json{{"pages", Json::array()}}), s, std::vector<std::string>{}},
      {"another model", document("pdf", Json{{"pages", {current, with("model", "other")}}}), s,
       std::vector<std::string>{"u2"}},
      {"another prompt", document("png", with("promptVersion", "p0")), s, std::vector<std::string>{"u2"}},
      {"another signature", document("png", with("configSignature", "x")), s, std::vector<std::string>{"u2"}},
      {"another schema", document("png", other_schema), s, std::vector<std::string>{"u3"}},
      {"no analysis, empty unit kept", document("png", no_analysis), s, std::vector<std::string>{""}},
      {"without settings: mode only", document("png", with("model", "other")), std::nullopt, std::nullopt},
      {"without settings: metadata only", document("png", with("processingMode", "metadata_only")), std::nullopt,
       std::vector<std::string>{"u2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(stale_visual_units(c.document, c.settings), c.expected) << c.name;

  // Settings without an endpoint or model judge no page.
  auto blank = s;
  blank.endpoint = " ";
  EXPECT_EQ(stale_visual_units(document("png", with("model", "other")), blank), std::nullopt);
  blank = s;
  blank.model.reset();
  EXPECT_EQ(stale_visual_units(document("png", with("model", "other")), blank), std::nullopt);
  EXPECT_TRUE(has_stale_visual_units(document("png", std::nullopt), s));
  EXPECT_FALSE(has_stale_visual_units(document("png", current), s));
}

TEST(StaleVisualUnits, ASmallImageLeftMetadataOnlyStaysCurrentUnderItsConfiguration) {
  const auto s = usable_settings();
  VisualSourceUnit unit;
  unit.unit_id = "small";
  unit.width = 10;
  unit.height = 10;
  // What the visual indexer makes of an image below the size threshold.
  Json manifest = run_visual_indexing("/nowhere.png", unit, s);
  ASSERT_EQ(manifest["analysis"]["processingMode"], "metadata_only");
  EXPECT_EQ(stale_visual_units(document("png", manifest), s), std::nullopt);

  // Once the configuration changes (small images are now sent) it is stale.
  auto send_small = s;
  send_small.skip_small_images = false;
  EXPECT_EQ(stale_visual_units(document("png", manifest), send_small), Units(std::vector<std::string>{"small"}));

  // A metadata-only page for any other reason stays stale.
  auto no_endpoint = s;
  no_endpoint.endpoint.reset();
  VisualSourceUnit large = unit;
  large.unit_id = "other";
  large.width = large.height = 640;
  Json unconfigured = run_visual_indexing("/nowhere.png", large, no_endpoint);
  unconfigured["analysis"]["configSignature"] = visual_index_config_signature(s);
  EXPECT_EQ(stale_visual_units(document("png", unconfigured), s), Units(std::vector<std::string>{"other"}));
}

}  // namespace
}  // namespace zarvo
