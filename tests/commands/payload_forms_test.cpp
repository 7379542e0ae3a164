// Payload forms through the dispatcher, channel by channel, with a real
// application state: list payloads that stop early (their missing trailing
// items absent), flags of the wrong type, and values of any size, which an
// error text quotes only by a short prefix.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/settings_keys.h"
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
    services.open_file_dialog = [this](const std::string&, bool folder_mode,
                                       bool) -> Result<std::vector<std::string>> {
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
  EXPECT_EQ(cut, "plugins:read-data payload invalid: invalid type: string \"" + std::string(255, 'a') +
                     "…\", expected u64");
}

}  // namespace
}  // namespace zarvo
