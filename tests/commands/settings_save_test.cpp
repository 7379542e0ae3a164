// "db:save-settings" through the dispatcher with a real store file: whatever
// the channel accepts must load again at the next start, and a value nested
// deeper than the store's reader takes is refused with nothing changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "ai_model_manager/model_config_file.h"
#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

// `depth` arrays, one inside the other, around the number 1.
Json nested_arrays(size_t depth) {
  Json value = 1;
  for (size_t i = 0; i < depth; ++i) value = Json::array({std::move(value)});
  return value;
}

class SettingsSave : public ::testing::Test {
 protected:
  void SetUp() override { state_ = testing::make_test_app_state(env_, Json{{"theme", "dark"}}); }

  const std::filesystem::path& store_path() const { return state_->store_path; }

  // Saves through the channel and waits until the store file holds it.
  Result<Json> save(const Json& payload) {
    auto answer = dispatch_ipc_channel(*state_, "db:save-settings", payload);
    EXPECT_TRUE(wait_for_store_writer(*state_, std::chrono::seconds(20)));
    return answer;
  }

  // The settings that the next start would find.
  Json reloaded_settings() const { return load_app_store(store_path()).settings; }

  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  std::unique_ptr<AppState> state_;
};

TEST_F(SettingsSave, TheDeepestAcceptedValueLoadsAgain) {
  // The settings object itself is one level, inside the store object.
  Json deepest = nested_arrays(125);
  auto saved = save(Json{{"experimental", deepest}, {"image_size", "light"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  Json settings = reloaded_settings();
  EXPECT_EQ(settings["image_size"], "light");
  EXPECT_EQ(settings["experimental"], deepest);
  EXPECT_EQ(sink_->named("settings:updated").size(), 1u);
}

TEST_F(SettingsSave, DeeperValuesAreRefusedAndChangeNothing) {
  ASSERT_TRUE(save(Json{{"image_size", "light"}}).ok());
  auto file_before = std::filesystem::file_size(store_path());
  sink_->clear();
  for (size_t depth : {126u, 127u, 500u, 10000u}) {
    auto refused = save(Json{{"experimental", nested_arrays(depth)}, {"image_size", "blue"}});
    ASSERT_FALSE(refused.ok()) << depth;
    EXPECT_EQ(refused.error(),
              "settings payload is nested more than 126 levels deep, which the stored settings cannot hold")
        << depth;
    auto in_memory = read_app_settings(*state_);
    ASSERT_TRUE(in_memory.ok());
    EXPECT_EQ((*in_memory)["image_size"], "light") << depth;
    EXPECT_FALSE(in_memory->contains("experimental")) << depth;
  }
  EXPECT_TRUE(sink_->named("settings:updated").empty());
  EXPECT_EQ(std::filesystem::file_size(store_path()), file_before);
  Json settings = reloaded_settings();
  EXPECT_EQ(settings["image_size"], "light");
  EXPECT_FALSE(settings.contains("experimental"));
  // The spaces survive: the store was not thrown away at the reload.
  auto reloaded = load_app_store(store_path());
  ASSERT_EQ(reloaded.spaces.size(), 1u);
  EXPECT_EQ(reloaded.spaces[0].name, "默认空间");
}

TEST_F(SettingsSave, DeepJsonInsideASettingTextCountsAsUnreadable) {
  // One million arrays written as text: stored as the text it is, read as no
  // sources at all, and nothing on the way copies the nested value.
  std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  auto saved = save(Json{{"ai_sources_json", deep}, {"default_ai_source_id", "x"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto read = dispatch_ipc_channel(*state_, "db:get-settings", nullptr);
  ASSERT_TRUE(read.ok()) << read.error();
  Json settings = reloaded_settings();
  EXPECT_EQ(settings["theme"], "dark");
}

TEST_F(SettingsSave, SourcesTooDeepForTheModelConfigurationFileAreRefused) {
  auto sources_with = [](size_t depth) {
    Json source = {{"id", "zarvo_official_auto"}, {"presetId", "zarvo-official"}, {"model", "m1"},
                   {"extra", nested_arrays(depth)}};
    return json_compact_text(Json::array({source}));
  };
  std::filesystem::path file = state_->store_path.parent_path() / "model-config.json";
  ASSERT_TRUE(save(Json{{"ai_sources_json", sources_with(124)}}).ok());
  std::string accepted = testing::read_file(file);
  Json settings = Json::object();
  ASSERT_TRUE(load_model_config_file(state_->store_path, settings).ok());

  auto refused = save(Json{{"ai_sources_json", sources_with(125)}, {"image_size", "blue"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "model configuration nests more than 127 levels deep, which model-config.json cannot hold");
  EXPECT_EQ(testing::read_file(file), accepted);
  EXPECT_EQ(reloaded_settings()["theme"], "dark");
  EXPECT_FALSE(reloaded_settings().contains("image_size"));
}

TEST_F(SettingsSave, DepthIsCountedAcrossObjectsAndArrays) {
  Json mixed = 1;
  for (int i = 0; i < 125; ++i) mixed = (i % 2) ? Json::array({std::move(mixed)}) : Json{{"k", std::move(mixed)}};
  ASSERT_TRUE(save(Json{{"experimental", mixed}}).ok());
  EXPECT_EQ(reloaded_settings()["experimental"], mixed);
  auto refused = save(Json{{"experimental", Json{{"k", mixed}}}});
  EXPECT_FALSE(refused.ok());
}

// A store the writer cannot write (a value put in past the channel that its
// reader would refuse, or a folder holding the store's name) fails the save:
// the answer never says success for settings that are not on the disk. Once
// the cause is gone, the next save answers success and reaches the disk.
TEST_F(SettingsSave, ASaveThatCannotBeWrittenIsNoSuccess) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> spoil, mend;
    const char* error_part;
  } cases[] = {
      {"too deep to read back",
       [](AppState& state) {
         ASSERT_TRUE(change_app_settings(state, [](Json& settings, bool&) -> Result<Json> {
                       settings["spoiled"] = nested_arrays(200);
                       return Json();
                     }).ok());
       },
       [](AppState& state) {
         ASSERT_TRUE(change_app_settings(state, [](Json& settings, bool&) -> Result<Json> {
                       settings.erase("spoiled");
                       return Json();
                     }).ok());
       },
       "nested beyond"},
      {"a folder in the store's place",
       [](AppState& state) {
         std::filesystem::remove(state.store_path);
         std::filesystem::create_directories(state.store_path / "in-the-way");
       },
       [](AppState& state) { std::filesystem::remove_all(state.store_path); }, "rename failed"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(save(Json{{"image_size", "before"}}).ok()) << c.name;
    c.spoil(*state_);
    auto refused = dispatch_ipc_channel(*state_, "db:save-settings", Json{{"image_size", c.name}});
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_NE(refused.error().find("the change could not be saved: "), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find(c.error_part), std::string::npos) << refused.error();
    c.mend(*state_);
    auto saved = dispatch_ipc_channel(*state_, "db:save-settings", Json{{"image_size", "after"}});
    ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error();
    EXPECT_EQ(reloaded_settings()["image_size"], "after") << c.name;
  }
}

// A key no part of the app reads is refused from every caller, the window
// too, and nothing of the save is kept: other letters, blanks around a known
// name and a settings object nested in the payload. A key the store already
// holds, given back with its value, changes nothing and passes.
TEST_F(SettingsSave, UnknownKeysAreRefusedAndNothingIsStored) {
  const Json cases[] = {
      Json{{"CLI_RUNTIME_EXECUTION_MODE", "unrestricted"}},
      Json{{" cli_runtime_execution_mode", "unrestricted"}},
      Json{{"settings", {{"cli_runtime_execution_mode", "unrestricted"}}}},
  };
  for (ChannelCaller caller : {ChannelCaller::Window, ChannelCaller::Outside, ChannelCaller::AgentTool}) {
    for (Json payload : cases) {
      const std::string key = payload.begin().key();
      payload["image_size"] = "refused-" + key;
      sink_->clear();
      auto refused = dispatch_ipc_channel(*state_, "db:save-settings", payload, caller);
      ASSERT_FALSE(refused.ok()) << key;
      EXPECT_EQ(refused.error(), "未知的设置项：「" + key + "」，设置未保存");
      Json stored = read_app_settings(*state_).value();
      EXPECT_FALSE(stored.contains(key)) << key;
      EXPECT_FALSE(stored.contains("image_size")) << key;
      EXPECT_TRUE(sink_->named("settings:updated").empty()) << key;
    }
  }
  // Every unknown key is named.
  auto both = save(Json{{"a_key", 1}, {"b_key", 2}});
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error(), "未知的设置项：「a_key」、「b_key」，设置未保存");
  EXPECT_TRUE(save(Json{{"theme", "dark"}, {"image_size", "kept"}}).ok());
  EXPECT_EQ(reloaded_settings()["image_size"], "kept");
  EXPECT_FALSE(save(Json{{"theme", "light"}}).ok());
  EXPECT_EQ(reloaded_settings()["theme"], "dark");
}

}  // namespace
}  // namespace zarvo
