// Payload forms through the dispatcher, channel by channel, with a real
// application state: list payloads that stop early (their missing trailing
// items absent), flags of the wrong type, and values of any size, which an
// error text quotes only by a short prefix.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "json/json_write.h"
#include "records/record.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "support/loopback_server.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

// A marketplace registry of one entry on 127.0.0.1.
class RegistryServer {
 public:
  RegistryServer() {
    server_.Get("/registry.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"([{"id":"one","name":"One","author":"a","description":"d","repo":"owner/one"}])",
                      "application/json");
    });
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~RegistryServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/registry.json"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// Keeps each file dialog's folder mode and answers it as cancelled.
class RecordingDialogs {
 public:
  RecordingDialogs() {
    DesktopServices services;
    services.open_file_dialog = [this](const std::string&, bool folder_mode, bool) -> Result<std::vector<std::string>> {
      std::lock_guard lock(mutex_);
      modes_.push_back(folder_mode);
      return std::vector<std::string>{};
    };
    install_desktop_services(std::move(services));
  }
  ~RecordingDialogs() { install_desktop_services(DesktopServices{}); }
  std::vector<bool> modes() const {
    std::lock_guard lock(mutex_);
    return modes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<bool> modes_;
};

class PayloadForms : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json{{settings_key::kSkillMarketplaceRegistryUrl, registry_.url()}});
  }

  // The error text of a failed call or of a refusal ({"success": false}),
  // else the answer as JSON text.
  std::string answer(const std::string& channel, const Json& payload) {
    auto got = dispatch_ipc_channel(*state_, channel, payload);
    if (!got) return got.error();
    if (got->is_object() && got->value("success", true) == false && got->contains("error"))
      return (*got)["error"].get<std::string>();
    return got->dump();
  }

  RegistryServer registry_;
  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  std::unique_ptr<AppState> state_;
};

TEST_F(PayloadForms, ListPayloadsMayStopEarly) {
  const std::string market_ok = R"({"registryUrl":")" + registry_.url() +
                                R"(","skills":[{"author":"a","description":"d","id":"one","installed":false,)"
                                R"("name":"One","repo":"owner/one"}],"success":true})";
  struct Case {
    const char* channel;
    Json payload;
    std::string expected;
  };
  const Json n = nullptr;
  for (const Case& c : std::vector<Case>{
           {"skills:market-install", Json::parse(R"([null,null,"  "])"), "缺少技能 slug"},
           {"skills:market-install", Json::array(), "缺少技能 slug"},
           {"skills:market-install", Json::array({n, n, n, n, n}), "缺少技能 slug"},
           {"skills:market-install", Json::array({n, n, n, n, n, n}),
            "skills:market-install payload invalid: invalid length 6, expected fewer elements in array"},
           {"skills:market-install", Json::array({n, 5}),
            "skills:market-install payload invalid: invalid type: integer `5`, expected a string"},
           {"skills:marketplace", Json::array(), market_ok},
           {"skills:marketplace", Json::array({n}), market_ok},
           {"skills:marketplace", Json::array({n, n}),
            "skills:marketplace payload invalid: invalid length 2, expected fewer elements in array"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count"}), "plugin `ghost@local` is not installed"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count", 3}),
            "plugin `ghost@local` is not installed"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count", n, "note"}),
            "plugin `ghost@local` is not installed"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count", n, n, "q"}),
            "plugin `ghost@local` is not installed"},
           {"plugins:read-data", Json::array({"ghost@local"}),
            "plugins:read-data payload invalid: invalid length 1, expected struct QuendaPluginReadDataRequest with 5 "
            "elements"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count", n, n, n, n}),
            "plugins:read-data payload invalid: invalid length 6, expected fewer elements in array"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count", "4"}),
            "plugins:read-data payload invalid: invalid type: string \"4\", expected u64"},
       }) {
    EXPECT_EQ(answer(c.channel, c.payload), c.expected) << c.channel << " " << c.payload.dump();
  }
}

TEST_F(PayloadForms, AFolderFlagIsAJsonBooleanOrAbsent) {
  RecordingDialogs dialogs;
  const std::string cancelled = R"({"canceled":true,"path":null,"success":true})";
  for (const Json& payload : {Json{{"folder", true}}, Json{{"folder", "yes"}}, Json{{"folder", 1}},
                              Json{{"folder", nullptr}}, Json::array({true}), Json(nullptr)})
    EXPECT_EQ(answer("plugins:choose-package", payload), cancelled) << payload.dump();
  EXPECT_EQ(dialogs.modes(), (std::vector<bool>{true, false, false, false, false, false}));
}

TEST_F(PayloadForms, ErrorTextsQuoteOnlyAShortPrefixOfAValue) {
  const std::string huge(20u << 20, 'a');
  const std::string wide = std::string(255, 'a') + "界" + huge;  // the cut falls inside a character
  struct Case {
    const char* channel;
    Json payload;
    std::string starts;
  };
  for (const Case& c : std::vector<Case>{
           {"plugins:read-data", Json{{"pluginId", huge + "@local"}, {"source", "media.count"}}, "plugin `aaaa"},
           {"plugins:read-data", Json{{"pluginId", "ghost@local"}, {"source", "media.count"}, {"limit", huge}},
            "plugins:read-data payload invalid: invalid type: string \"aaaa"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count", nullptr, Json::array({wide})}),
            "plugins:read-data payload invalid: invalid type: sequence"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count", nullptr, 7, wide}),
            "plugins:read-data payload invalid: invalid type: integer"},
           {"plugins:read-data", Json::array({"ghost@local", "media.count", wide}),
            "plugins:read-data payload invalid: invalid type: string \"aaaa"},
           {"plugins:uninstall", Json{{"pluginId", huge + "@local"}}, "plugin `aaaa"},
           {"plugins:set-enabled", Json{{"pluginId", huge + "@local"}, {"enabled", true}}, "plugin `aaaa"},
           {"plugins:preview-contributions", Json{{"pluginId", huge + "@local"}}, "plugin `aaaa"},
           {"plugins:install", Json{{"path", "/" + huge}}, "plugin source does not exist: /aaaa"},
           // No member has the id: nothing to delete, and no path named.
           {"advisors:delete", Json(huge), "{\"success\":true}"},
           {"skills:market-install", Json{{"id", Json::array({wide})}},
            "skills:market-install payload invalid: invalid type: sequence"},
           {"skills:market-install", Json{{"ref", wide + "x"}, {"refName", 1}},
            "skills:market-install payload invalid: invalid type: integer"},
       }) {
    std::string text = answer(c.channel, c.payload);
    EXPECT_TRUE(text.starts_with(c.starts)) << c.channel << ": " << text.substr(0, 300);
    EXPECT_LT(text.size(), 1024u) << c.channel << ": " << text.substr(0, 300);
    EXPECT_EQ(text.find("界"), std::string::npos) << "a cut character is left out whole: " << text;
  }
  // The prefix ends on a character boundary and says it was cut.
  std::string cut = answer("plugins:read-data", Json::array({"ghost@local", "media.count", wide}));
  EXPECT_EQ(cut,
            "plugins:read-data payload invalid: invalid type: string \"" + std::string(255, 'a') + "…\", expected u64");
}

TEST_F(PayloadForms, LongTitlesNamesAndIdsAreRefusedNotStoredOrEchoed) {
  const std::string huge(20u << 20, 'a');
  const std::string longest(256, 'x');
  const std::string wide_longest = [] {
    std::string text;
    for (int i = 0; i < 256; ++i) text += "题";
    return text;
  }();
  auto created = dispatch_ipc_channel(*state_, "chat:create-session", "  " + wide_longest + "  ");
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ((*created)["title"], wide_longest);
  const std::string id = (*created)["id"];
  struct Case {
    const char* channel;
    Json payload;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"chat:create-session", huge, "会话标题不能超过 256 个字符"},
           {"chat:create-session", longest + "y", "会话标题不能超过 256 个字符"},
           {"chat:rename-session", Json{{"sessionId", id}, {"title", huge}}, "会话标题不能超过 256 个字符"},
           {"official:auth:set-session", Json{{"session", {{"accessToken", "at"}, {"user", {{"nickname", huge}}}}}},
            "登录会话不能超过 64 KiB"},
           {"official:auth:set-session", Json{{"nickname", huge}}, "登录会话不能超过 64 KiB"},
           {"tools:diagnostics:run-ai", Json{{"toolName", huge}}, "工具名称不能超过 256 个字符"},
           {"tools:diagnostics:run-direct", Json{{"toolName", "mcp:" + huge}}, "工具名称不能超过 256 个字符"},
           {"tools:diagnostics:run-direct", Json{{"toolName", "shell"}, {"note", huge}}, "诊断请求不能超过 64 KiB"},
           {"chat:get-runtime-state", huge, "会话ID不能超过 256 个字符"},
       }) {
    std::string text = answer(c.channel, c.payload);
    EXPECT_EQ(text, c.error) << c.channel << ": " << text.substr(0, 300);
  }
  // Nothing of the refused texts was stored.
  auto sessions = dispatch_ipc_channel(*state_, "chat:get-sessions", nullptr);
  ASSERT_TRUE(sessions.ok()) << sessions.error();
  EXPECT_LT(sessions->dump().size(), 64u * 1024);
  auto settings = dispatch_ipc_channel(*state_, "db:get-settings", nullptr);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_LT(settings->dump().size(), 64u * 1024);
  // Within the bounds the answers are as before.
  EXPECT_NE(answer("chat:get-runtime-state", id).find("\"sessionId\":\"" + id + "\""), std::string::npos);
  EXPECT_NE(answer("tools:diagnostics:run-ai", Json{{"toolName", longest}}).find("\"toolName\":\"" + longest),
            std::string::npos);
}

// The texts a record is made from, each held to its kind's bound where the
// record is made (a name to 256 characters, a description, goal, sample or
// prompt to 1 MiB): refused with the field named, and nothing of them stored.
TEST_F(PayloadForms, EveryRecordsTextsAreHeldToTheirKindsBound) {
  const std::string name(257, 'n');
  const std::string text((1u << 20) + 1, 't');
  auto scheduled = [](Json fields) {
    Json payload{{"prompt", "写早报"}, {"mode", "interval"}, {"intervalMinutes", 30}};
    payload.update(fields);
    return payload;
  };
  auto cycle = [](Json fields) {
    Json payload{{"objective", "涨粉"}, {"stepPrompt", "写一篇"}};
    payload.update(fields);
    return payload;
  };
  struct Case {
    const char* channel;
    Json payload;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"spaces:create", Json{{"name", name}}, "品牌空间名称不能超过 256 个字符"},
           {"subjects:create", Json{{"name", name}}, "资产名称不能超过 256 个字符"},
           {"subjects:create", Json{{"name", "杯子"}, {"description", text}}, "资产描述不能超过 1 MiB"},
           {"subjects:create", Json{{"name", "杯子"}, {"tags", Json::array({name})}}, "资产标签不能超过 256 个字符"},
           {"subjects:categories:create", Json{{"name", name}}, "分类名称不能超过 256 个字符"},
           {"archives:create", Json{{"name", name}}, "档案名称不能超过 256 个字符"},
           {"archives:create", Json{{"name", "账号"}, {"platform", name}}, "平台不能超过 256 个字符"},
           {"archives:create", Json{{"name", "账号"}, {"goal", text}}, "目标不能超过 1 MiB"},
           {"archives:create", Json{{"name", "账号"}, {"toneTags", Json::array({name})}},
            "语气标签不能超过 256 个字符"},
           {"archives:samples:create", Json{{"title", name}}, "样本标题不能超过 256 个字符"},
           {"archives:samples:create", Json{{"content", text}}, "样本内容不能超过 1 MiB"},
           {"torvane:runner-add-scheduled", scheduled({{"name", name}}), "任务名称不能超过 256 个字符"},
           {"torvane:runner-add-scheduled", scheduled({{"prompt", text}}), "任务提示词不能超过 1 MiB"},
           {"torvane:runner-add-long-cycle", cycle({{"objective", text}}), "长周期目标不能超过 1 MiB"},
           {"torvane:runner-add-long-cycle", cycle({{"stepPrompt", text}}), "每轮提示词不能超过 1 MiB"},
           {"tasks:create", Json{{"userInput", text}}, "任务描述不能超过 1 MiB"},
       }) {
    std::string answered = answer(c.channel, c.payload);
    EXPECT_NE(answered.find(c.error), std::string::npos) << c.channel << ": " << answered.substr(0, 300);
    EXPECT_LT(answered.size(), 1024u) << c.channel;
  }
  // Nothing of the refused texts was stored.
  auto held = with_store(*state_, [](const AppStore& store) { return json_compact_text(record_to_value(store)); });
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(held->find(name), std::string::npos);
  EXPECT_LT(held->size(), 1u << 20);

  // A task made from a text answers it once, not once per copy of its route.
  auto task = dispatch_ipc_channel(*state_, "tasks:create", Json{{"userInput", "一次就够的任务描述"}});
  ASSERT_TRUE(task.ok()) << task.error();
  const std::string made = task->dump();
  EXPECT_EQ(made.find("一次就够的任务描述"), made.rfind("一次就够的任务描述")) << made;
  EXPECT_EQ((*task)["goal"], "一次就够的任务描述");
}

}  // namespace
}  // namespace zarvo
