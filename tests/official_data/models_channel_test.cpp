// "official:models:list" against the fake service: the service is asked only
// while the cache is empty, the list is written back and committed, and an
// unreachable service or a changed sign-in are answered as the channel says.
#include <algorithm>

#include "auth/auth_runtime.h"
#include "commands/official/models/official_models_channel.h"
#include "helpers/json_members.h"
#include "official_data_fixture.h"
#include "official_support/account_caches.h"

namespace zarvo::testing {
namespace {

using ModelsChannel = OfficialDataTest;

bool has_official_source(const Json& settings) {
  std::optional<Json> sources = parse_json_setting(settings, "ai_sources_json");
  if (!sources || !sources->is_array()) return false;
  for (const Json& source : *sources)
    if (source.value("id", "") == "zarvo_official_auto") return true;
  return false;
}

TEST_F(ModelsChannel, AnEmptyCacheIsFilledFromTheService) {
  start(signed_in_settings());
  Json settings = stored();
  put_json_list_text(settings, settings_key::kOfficialModels, {});
  start(settings);
  const size_t asked = service.requests_to("/models").size();

  Result<Json> listed = official_models_list(*state, Json::object(), *current_auth_generation(*state));
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ((*listed)["success"], true);
  ASSERT_EQ((*listed)["models"].size(), 3u);
  EXPECT_EQ((*listed)["models"][0]["id"], "zarvo-chat");
  EXPECT_GT(service.requests_to("/models").size(), asked);
  const Json after = stored();
  // The commit may add the recommended models; the listed ones are all cached.
  const std::vector<Json> cached = read_cached_official_models(after);
  for (const Json& model : (*listed)["models"])
    EXPECT_NE(std::find(cached.begin(), cached.end(), model), cached.end()) << model.dump();
  EXPECT_TRUE(has_official_source(after));
}

TEST_F(ModelsChannel, ACachedListIsAnsweredWithoutARequestAndStillCommitted) {
  Json settings = signed_out_settings();
  put_json_list_text(settings, settings_key::kOfficialModels, {Json{{"id", "cached-model"}}});
  start(settings);
  Result<Json> listed = official_models_list(*state, Json::object(), std::nullopt);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(*listed, Json({{"success", true}, {"models", Json::array({Json{{"id", "cached-model"}}})}}));
  EXPECT_TRUE(service.requests_to("/models").empty());
  ASSERT_FALSE(sink->named("settings:updated").empty());
  EXPECT_EQ(sink->named("settings:updated").back().payload()["source"], "official-models-list");
}

TEST_F(ModelsChannel, AnUnreachableServiceGivesAnEmptyListAndAnEmptyCache) {
  auto gone = std::make_unique<FakeOfficial>();
  Json settings{{settings_key::kOfficialBaseUrl, gone->base_url()}};
  gone.reset();
  settings[settings_key::kOfficialModels] = "  [broken";
  start(settings);
  Result<Json> listed = official_models_list(*state, Json::object(), std::nullopt);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(*listed, Json({{"success", true}, {"models", Json::array()}}));
  EXPECT_EQ(stored()[settings_key::kOfficialModels], "[]");
}

}  // namespace
}  // namespace zarvo::testing
