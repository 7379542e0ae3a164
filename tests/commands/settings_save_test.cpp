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
#include "commands/caller_rules.h"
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
  auto saved = save(Json{{"experimental", deepest}, {"image_quality", "light"}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  Json settings = reloaded_settings();
  EXPECT_EQ(settings["image_quality"], "light");
  EXPECT_EQ(settings["experimental"], deepest);
  EXPECT_EQ(sink_->named("settings:updated").size(), 1u);
}

TEST_F(SettingsSave, DeeperValuesAreRefusedAndChangeNothing) {
  ASSERT_TRUE(save(Json{{"image_quality", "light"}}).ok());
  auto file_before = std::filesystem::file_size(store_path());
  sink_->clear();
  for (size_t depth : {126u, 127u, 500u, 10000u}) {
    auto refused = save(Json{{"experimental", nested_arrays(depth)}, {"image_quality", "blue"}});
    ASSERT_FALSE(refused.ok()) << depth;
    EXPECT_EQ(refused.error(),
              "settings payload is nested more than 126 levels deep, which the stored settings cannot hold")
        << depth;
    auto in_memory = read_app_settings(*state_);
    ASSERT_TRUE(in_memory.ok());
    EXPECT_EQ((*in_memory)["image_quality"], "light") << depth;
    EXPECT_FALSE(in_memory->contains("experimental")) << depth;
  }
  EXPECT_TRUE(sink_->named("settings:updated").empty());
  EXPECT_EQ(std::filesystem::file_size(store_path()), file_before);
  Json settings = reloaded_settings();
  EXPECT_EQ(settings["image_quality"], "light");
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
    Json source = {{"id", "zarvo_official_auto"},
                   {"presetId", "zarvo-official"},
                   {"model", "m1"},
                   {"extra", nested_arrays(depth)}};
    return json_compact_text(Json::array({source}));
  };
  std::filesystem::path file = state_->store_path.parent_path() / "model-config.json";
  ASSERT_TRUE(save(Json{{"ai_sources_json", sources_with(124)}}).ok());
  std::string accepted = testing::read_file(file);
  Json settings = Json::object();
  ASSERT_TRUE(load_model_config_file(state_->store_path, settings).ok());

  auto refused = save(Json{{"ai_sources_json", sources_with(125)}, {"image_quality", "blue"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "model configuration nests more than 127 levels deep, which model-config.json cannot hold");
  EXPECT_EQ(testing::read_file(file), accepted);
  EXPECT_EQ(reloaded_settings()["theme"], "dark");
  EXPECT_FALSE(reloaded_settings().contains("image_quality"));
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
    ASSERT_TRUE(save(Json{{"image_quality", "before"}}).ok()) << c.name;
    c.spoil(*state_);
    auto refused = dispatch_ipc_channel(*state_, "db:save-settings", Json{{"image_quality", c.name}});
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_NE(refused.error().find("the change could not be saved: "), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find(c.error_part), std::string::npos) << refused.error();
    c.mend(*state_);
    auto saved = dispatch_ipc_channel(*state_, "db:save-settings", Json{{"image_quality", "after"}});
    ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error();
    EXPECT_EQ(reloaded_settings()["image_quality"], "after") << c.name;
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
      payload["image_size"] = "1536x1024";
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
  EXPECT_TRUE(save(Json{{"theme", "dark"}, {"image_size", "1024x1536"}}).ok());
  EXPECT_EQ(reloaded_settings()["image_size"], "1024x1536");
  EXPECT_FALSE(save(Json{{"theme", "light"}}).ok());
  EXPECT_EQ(reloaded_settings()["theme"], "dark");
}

// A value its key cannot hold is refused from every caller, naming the key
// and what it holds, and nothing of the save is kept; the bounds themselves
// and a number given as decimal text pass.
TEST_F(SettingsSave, ValuesOutOfTheirRangeAreRefusedForEveryCaller) {
  struct Case {
    const char* key;
    Json value;
    const char* text;
  } refused_cases[] = {
      {"chat_max_tokens_default", Json(int64_t{1'000'000'000'000}),
       "「chat_max_tokens_default」须为 1 到 1000000 之间的整数"},
      {"visual_index_pdf_render_dpi", 1'000'000, "「visual_index_pdf_render_dpi」须为 72 到 300 之间的整数"},
      {"visual_index_concurrency", 1'000'000, "「visual_index_concurrency」须为 1 到 4 之间的整数"},
      {"visual_index_timeout_seconds", -1, "「visual_index_timeout_seconds」须为 10 到 300 之间的整数"},
      {"parser_timeout_seconds", -5, "「parser_timeout_seconds」须为 10 到 300 之间的整数"},
      {"parser_timeout_seconds", "-5", "「parser_timeout_seconds」须为 10 到 300 之间的整数"},
      {"visual_index_concurrency", 2.5, "「visual_index_concurrency」须为 1 到 4 之间的整数"},
      {"rerank_timeout_seconds", "abc", "「rerank_timeout_seconds」须为 5 到 120 之间的整数"},
      {"image_size", "99999x99999", "「image_size」须为 auto 或「宽x高」，宽和高各为 256 到 4096 之间的整数"},
      {"image_size", "big", "「image_size」须为 auto 或「宽x高」，宽和高各为 256 到 4096 之间的整数"},
      {"visual_index_skip_small_images", "yes", "「visual_index_skip_small_images」须为 true 或 false"},
      {"model_name", 5, "「model_name」须为文本"},
  };
  for (ChannelCaller caller : {ChannelCaller::Window, ChannelCaller::Outside}) {
    for (const Case& c : refused_cases) {
      sink_->clear();
      auto refused = dispatch_ipc_channel(*state_, "db:save-settings",
                                          Json{{c.key, c.value}, {"visual_index_pdf_max_pages", 20}}, caller);
      ASSERT_FALSE(refused.ok()) << c.key << " " << c.value;
      EXPECT_EQ(refused.error(), std::string(c.text) + "，设置未保存") << c.key << " " << c.value;
      Json stored = read_app_settings(*state_).value();
      EXPECT_FALSE(stored.contains(c.key)) << c.key;
      EXPECT_FALSE(stored.contains("visual_index_pdf_max_pages")) << c.key;
      EXPECT_TRUE(sink_->named("settings:updated").empty()) << c.key;
    }
  }
  // Every value refused is named.
  auto both = save(Json{{"visual_index_concurrency", 0}, {"visual_index_pdf_render_dpi", 301}});
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error(),
            "「visual_index_concurrency」须为 1 到 4 之间的整数；「visual_index_pdf_render_dpi」须为 72 到 300 "
            "之间的整数，设置未保存");
  const Json accepted{{"chat_max_tokens_default", 8192}, {"visual_index_pdf_render_dpi", 300},
                      {"visual_index_concurrency", 1},   {"visual_index_timeout_seconds", " +10 "},
                      {"parser_timeout_seconds", 300},   {"image_size", "2048x1152"},
                      {"rerank_timeout_seconds", "5"}};
  ASSERT_TRUE(dispatch_ipc_channel(*state_, "db:save-settings", accepted, ChannelCaller::Outside).ok());
  ASSERT_TRUE(wait_for_store_writer(*state_, std::chrono::seconds(20)));
  for (const auto& [key, value] : accepted.items()) EXPECT_EQ(reloaded_settings()[key], value) << key;
  EXPECT_TRUE(save(Json{{"image_size", "auto"}, {"model_name", nullptr}}).ok());
}

// Every settings key the app's design names, each with a value it holds:
// the window saves each of them, and the next start finds it (the model keys
// as the save keeps them in step with the sources and the sign-in).
TEST_F(SettingsSave, EveryKeyTheDesignNamesIsSavedAtTheWindow) {
  const Json flag_group = {{"memberToolPolicy", false},
                           {"member_runtime_overlay", true},
                           {"member_skill_auto_refresh_enabled", false},
                           {"memberSkillDistillation", true}};
  struct Case {
    const char* key;
    Json value;
  } cases[] = {
      // Model sources and routes, the chat-family and media routes' models.
      {"ai_sources_json", "[]"},
      {"ai_model_routes_json", "{}"},
      {"default_ai_source_id", "s1"},
      {"ai_model_defaults_initialized_at", "1700000000000"},
      {"api_endpoint", "https://model.test/v1"},
      {"api_key", "sk-1"},
      {"model_name", "m"},
      {"model_name_wander", "m"},
      {"model_name_chatroom", "m"},
      {"model_name_knowledge", "m"},
      {"model_name_torvane", "m"},
      {"reasoning_effort", "high"},
      {"reasoningEffort", "low"},
      {"transcription_model", "t"},
      {"transcription_endpoint", "https://t.test"},
      {"transcription_key", "k"},
      {"embedding_endpoint", "https://e.test"},
      {"embedding_key", "k"},
      {"embedding_model", "e"},
      {"image_provider", "openai"},
      {"image_endpoint", "https://i.test"},
      {"image_api_key", "k"},
      {"image_model", "i"},
      {"image_size", "1024x1024"},
      {"image_quality", "high"},
      {"image_provider_template", "openai"},
      {"image_aspect_ratio", "16:9"},
      {"video_endpoint", "https://v.test"},
      {"video_api_key", "k"},
      {"video_model", "v"},
      {"video_provider", "p"},
      {"video_analysis_model", "va"},
      {"video_analysis_endpoint", "https://va.test"},
      {"video_analysis_api_key", "k"},
      {"video_analysis_protocol", "openai"},
      {"video_analysis_enabled", true},
      {"video_analysis_max_direct_video_bytes", 67108864},
      {"voice_tts_model", "tts"},
      {"tts_model", "tts"},
      {"voice_clone_model", "vc"},
      {"voice_endpoint", "https://vo.test"},
      {"voice_api_key", "k"},
      {"voice_provider", "p"},
      {"tts_endpoint", "https://tts.test"},
      {"tts_api_key", "k"},
      {"tts_provider", "p"},
      // Visual indexing, the parser services, reranking, search.
      {"visual_index_model", "vm"},
      {"visual_index_provider", "p"},
      {"visual_index_enabled", true},
      {"visual_index_endpoint", "https://vi.test"},
      {"visual_index_api_key", "k"},
      {"visual_index_prompt_version", "visual-manifest-v2-zh"},
      {"visual_index_timeout_seconds", 90},
      {"visual_index_pdf_max_pages", 12},
      {"visual_index_concurrency", 2},
      {"visual_index_max_image_edge", 1536},
      {"visual_index_pdf_render_dpi", 144},
      {"visual_index_skip_small_images", false},
      {"docling_endpoint", "https://d.test"},
      {"parser_docling_endpoint", "https://d.test"},
      {"tika_endpoint", "https://t.test"},
      {"parser_tika_endpoint", "https://t.test"},
      {"unstructured_endpoint", "https://u.test"},
      {"parser_unstructured_endpoint", "https://u.test"},
      {"parser_api_key", "k"},
      {"parser_timeout_seconds", "+45"},
      {"rerank_endpoint", "https://r.test"},
      {"cross_encoder_rerank_endpoint", "https://r.test"},
      {"rerank_api_key", "k"},
      {"rerank_model", "r"},
      {"rerank_timeout_seconds", 30},
      {"search_provider", "p"},
      {"search_endpoint", "https://s.test"},
      {"search_api_key", "k"},
      // The official account, its cached records and realm.
      {"zarvo_auth_session_json", "{}"},
      {"zarvo_auth_sessions_json", "{}"},
      {"zarvo_auth_points_json", "{}"},
      {"zarvo_auth_call_records_json", "[]"},
      {"zarvo_official_models_json", "[]"},
      {"zarvo_official_pricing_json", "{}"},
      {"zarvo_auth_api_keys_json", "[]"},
      {"zarvo_auth_orders_json", "[]"},
      {"zarvo_auth_wechat_login_json", "{}"},
      {"zarvo_official_base_url", "https://official.test"},
      {"zarvo_official_realm", "cn"},
      // Switches, limits, the network, the workspace, logs and diagnostics.
      {"wander_deep_think_enabled", true},
      {"wander_skill_loading_enabled", false},
      {"proxy_enabled", false},
      {"proxy_url", "http://127.0.0.1:8080"},
      {"proxy_bypass", "localhost"},
      {"developer_mode_enabled", false},
      {"developer_mode_unlocked_at", "1700000000000"},
      {"chat_max_tokens_default", 8192},
      {"chat_max_tokens_deepseek", 8192},
      {"experimental", {{"realSubagentsEnabled", true}}},
      {"role_mapping", "{}"},
      {"active_space_id", "default"},
      {"debug_log_enabled", true},
      {"diagnostics_report_endpoint", "https://diag.test"},
      {"diagnostics_upload_consent", "none"},
      {"diagnostics_auto_send_same_crash", false},
      {"diagnostics_last_prompted_at", "1700000000000"},
      {"release_log_retention_days", 14},
      {"release_log_max_file_mb", "25"},
      {"torvane_compact_target_tokens", 32000},
      {"zarvo_memory_maintenance_status_json", "{}"},
      {"mcp_servers_json", "[]"},
      {"cli_runtime_execution_mode", "managed"},
      // The member skills' feature flags, under each of their keys and groups.
      {"memberToolPolicy", false},
      {"member_tool_policy", true},
      {"member_tool_policy_enabled", false},
      {"memberRuntimeOverlay", true},
      {"member_runtime_overlay", true},
      {"member_runtime_overlay_enabled", true},
      {"memberSkillAutoRefresh", false},
      {"member_skill_auto_refresh", false},
      {"member_skill_auto_refresh_enabled", true},
      {"memberSkillDistillation", false},
      {"member_skill_distillation", true},
      {"member_skill_distillation_enabled", true},
      {"memberSkillFlags", flag_group},
      {"featureFlags", flag_group},
      {"features", flag_group},
  };
  for (const Case& c : cases) {
    // A caller from outside saves only what the caller table's allowlist names.
    auto outside = dispatch_ipc_channel(*state_, "db:save-settings", Json{{c.key, c.value}}, ChannelCaller::Outside);
    if (outside_caller_may_set_setting_key(c.key)) EXPECT_TRUE(outside.ok()) << c.key << ": " << outside.error();
    else EXPECT_EQ(outside.error(), "审批只能由用户在应用窗口中处理") << c.key;
    auto saved = save(Json{{c.key, c.value}});
    ASSERT_TRUE(saved.ok()) << c.key << ": " << saved.error();
    EXPECT_TRUE(reloaded_settings().contains(c.key)) << c.key;
  }
  // What a flag group holds is the member flags alone, each a boolean.
  for (const Json& group : {Json{{"memberToolPolicy", "false"}}, Json{{"theme", true}}, Json(true)}) {
    auto refused = save(Json{{"featureFlags", group}});
    ASSERT_FALSE(refused.ok()) << group;
    EXPECT_EQ(refused.error(), "「featureFlags」须为对象，只含成员功能开关，每项为 true 或 false，设置未保存");
  }
}

}  // namespace
}  // namespace zarvo
