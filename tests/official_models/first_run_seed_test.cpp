// Start-up's model configuration against a fake official service: the first
// run seeds the routes from the default models and writes
// "model-config.json"; a configuration seeded earlier is written from the
// settings without asking the service.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "json/json_write.h"
#include "startup/prepare_app_startup.h"
#include "support/fake_official.h"
#include "support/official_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeOfficial;
using testing::TempEnv;

Json read_json(const std::filesystem::path& path) { return Json::parse(testing::read_file(path), nullptr, false); }

TEST(FirstRunSeed, DefaultModelsBecomeTheRoutesAndTheFileIsWritten) {
  TempEnv env;
  FakeOfficial service;
  testing::write_official_home(env, service.base_url());
  PreparedStartup prepared = prepare_app_startup_at(env.app_data() / "zarvo-state.json");

  const Json document = read_json(env.app_data() / "model-config.json");
  ASSERT_TRUE(document.is_object());
  EXPECT_EQ(document["routes"]["chat"],
            (Json{{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "zarvo-chat"}}));
  EXPECT_EQ(document["routes"]["embedding"]["model"], "zarvo-embedding");
  EXPECT_FALSE(document["routes"].contains("image"));
  EXPECT_EQ(document["providers"].at(0)["id"], "zarvo_official_auto");

  const Json& settings = prepared.store->settings;
  EXPECT_EQ(settings["default_ai_source_id"], "zarvo_official_auto");
  EXPECT_EQ(settings["model_name"], "zarvo-chat");
  EXPECT_FALSE(settings.value("ai_model_defaults_initialized_at", "").empty());
  const Json sources = Json::parse(settings["ai_sources_json"].get<std::string>());
  EXPECT_EQ(sources.at(0)["models"], Json::array({"zarvo-chat", "zarvo-reasoner", "zarvo-embedding"}));
  EXPECT_EQ(service.requests_to("/ai/default-models").size(), 1u);
  EXPECT_EQ(service.requests_to("/models").size(), 1u);
}

TEST(FirstRunSeed, ASeededConfigurationIsWrittenFromTheSettings) {
  TempEnv env;
  FakeOfficial service;
  testing::write_official_home(env, service.base_url(), [](Json& settings) {
    settings["ai_model_defaults_initialized_at"] = "1700000000000";
    settings["model_name"] = "my-model";
  });
  PreparedStartup prepared = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
  const Json document = read_json(env.app_data() / "model-config.json");
  ASSERT_TRUE(document.is_object());
  EXPECT_EQ(document["routes"]["chat"]["model"], "my-model");
  EXPECT_EQ(prepared.store->settings["model_name"], "my-model");
  EXPECT_TRUE(service.requests_to("/ai/default-models").empty());
}

// A service that names no default model still lists its models: the source
// is built from them, the routes and the default are left for later.
TEST(FirstRunSeed, NoDefaultModelsStillBuildTheSourceFromTheList) {
  TempEnv env;
  FakeOfficial service;
  service.answer_no_default_models(true);
  testing::write_official_home(env, service.base_url());
  PreparedStartup prepared = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
  const Json& settings = prepared.store->settings;
  const Json sources = Json::parse(settings.value("ai_sources_json", "[]"), nullptr, false);
  ASSERT_TRUE(sources.is_array() && !sources.empty()) << settings.dump();
  EXPECT_EQ(sources.at(0)["id"], "zarvo_official_auto");
  EXPECT_EQ(sources.at(0)["model"], "zarvo-chat");
  EXPECT_FALSE(settings.contains("ai_model_defaults_initialized_at"));
  EXPECT_EQ(service.requests_to("/models").size(), 1u);
}

TEST(FirstRunSeed, AnUnreachableServiceLeavesStartUpGoingWithoutASeed) {
  TempEnv env;
  testing::write_official_home(env, "http://127.0.0.1:1");
  PreparedStartup prepared = prepare_app_startup_at(env.app_data() / "zarvo-state.json");
  EXPECT_FALSE(prepared.store->settings.contains("ai_model_defaults_initialized_at"));
  EXPECT_FALSE(std::filesystem::exists(env.app_data() / "model-config.json"));
}

}  // namespace
}  // namespace zarvo
