// The application family's payload reading through the dispatcher, with a
// real application state and a recording desktop: text members trimmed and
// blank ones absent, the payload itself as text, flags taken only as JSON
// booleans, and paths from the caller that no file name can hold.
#include <gtest/gtest.h>

#include <mutex>

#include "app_state/app_state.h"
#include "app_state/settings_keys.h"
#include "commands/dispatch.h"
#include "commands/system/desktop_services.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

// Keeps what the channels hand to the system's opener and the clipboard,
// and puts the defaults back afterwards.
class RecordingDesktop {
 public:
  RecordingDesktop() {
    DesktopServices services;
    services.open_target = [this](const std::string& target) -> Status {
      std::lock_guard lock(mutex_);
      opened_.push_back(target);
      return ok_status();
    };
    services.write_clipboard_text = [this](const std::string& text) -> Status {
      std::lock_guard lock(mutex_);
      clipboard_.push_back(text);
      return ok_status();
    };
    install_desktop_services(std::move(services));
  }
  ~RecordingDesktop() { install_desktop_services(DesktopServices{}); }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::string> clipboard() const {
    std::lock_guard lock(mutex_);
    return clipboard_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_, clipboard_;
};

class SystemPayloads : public ::testing::Test {
 protected:
  void SetUp() override { state_ = testing::make_test_app_state(env_, Json{{"theme", "dark"}}); }

  Result<Json> call(const std::string& channel, const Json& payload) {
    return dispatch_ipc_channel(*state_, channel, payload);
  }

  testing::TempEnv env_;
  testing::ScopedRecordingSink sink_;
  RecordingDesktop desktop_;
  std::unique_ptr<AppState> state_;
};

TEST_F(SystemPayloads, OpenPathReadsTheMemberOrThePayloadItself) {
  struct Case {
    Json payload;
    std::string opened;  // empty: fails with "path is required"
  };
  for (const Case& c : std::vector<Case>{
           {Json("  https://example.com/a  "), "https://example.com/a"},
           {Json{{"path", " https://example.com/b "}}, "https://example.com/b"},
           {Json{{"path", "HTTP://example.com/c"}}, "HTTP://example.com/c"},
           {Json{{"path", "   "}}, ""},
           {Json{{"path", 5}}, ""},
           {Json{{"path", nullptr}}, ""},
           {Json("   "), ""},
           {Json(nullptr), ""},
           {Json::array({"https://example.com/d"}), ""},
       }) {
    auto result = call("app:open-path", c.payload);
    if (c.opened.empty()) {
      ASSERT_FALSE(result.ok()) << c.payload.dump();
      EXPECT_EQ(result.error(), "path is required") << c.payload.dump();
    } else {
      ASSERT_TRUE(result.ok()) << c.payload.dump() << " " << result.error();
      EXPECT_EQ(*result, (Json{{"success", true}, {"path", c.opened}}));
    }
  }
  EXPECT_EQ(desktop_.opened(),
            (std::vector<std::string>{"https://example.com/a", "https://example.com/b", "HTTP://example.com/c"}));
}

TEST_F(SystemPayloads, OpenPathResolvesInsideTheWorkspace) {
  testing::write_file(env_.home() / ".zarvo" / "notes" / "a.md", "# a");
  auto result = call("app:open-path", Json{{"path", "notes/a.md"}});
  ASSERT_TRUE(result.ok()) << result.error();
  std::string opened = (*result)["path"].get<std::string>();
  EXPECT_EQ(std::filesystem::path(opened), env_.home() / ".zarvo" / "notes" / "a.md");
  EXPECT_EQ(desktop_.opened(), std::vector<std::string>{opened});
}

TEST_F(SystemPayloads, OpenPathWithNamesNoFolderCanHoldFailsPlainly) {
  std::string long_part(300, 'n');
  std::string huge(20 * 1024 * 1024, 'x');
  struct Case {
    std::string path;
  };
  for (const Case& c : std::vector<Case>{
           {long_part},                       // relative: one part over 255 bytes
           {"notes/" + long_part + "/a.md"},  // relative, deeper
           {"/tmp/" + long_part},             // absolute
           {huge},                            // a 20 MB payload
           {"/" + huge},
       }) {
    auto result = call("app:open-path", Json{{"path", c.path}});
    ASSERT_FALSE(result.ok()) << c.path.size();
    const std::string& error = result.error();
    EXPECT_EQ(error.rfind("path does not exist: ", 0), 0u) << error.substr(0, 300);
    EXPECT_EQ(error.find("panicked"), std::string::npos);
    // The caller's text comes back cut to its first 200 characters.
    EXPECT_LE(error.size(), std::string("path does not exist: ").size() + 200 + 3);
  }
  EXPECT_TRUE(desktop_.opened().empty());
}

TEST_F(SystemPayloads, EchoedPathsAreCutOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 300; ++i) name += "路";  // 3 bytes each
  auto result = call("app:open-path", Json{{"path", "/" + name}});
  ASSERT_FALSE(result.ok());
  std::string shown = result.error().substr(std::string("path does not exist: ").size());
  // "/" and 199 characters of three bytes, then "...".
  EXPECT_EQ(shown, "/" + name.substr(0, 199 * 3) + "...");
}

TEST_F(SystemPayloads, AnUnknownNameComesBackCut) {
  std::string huge(20 * 1024 * 1024, 'c');
  auto result = call("app:" + huge, nullptr);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Zarvo host does not recognize channel `app:" + huge.substr(0, 196) + "...`.");
  // Names of up to 200 characters come back whole.
  std::string name = "app:" + std::string(196, 'c');
  EXPECT_EQ(call(name, nullptr).error(), "Zarvo host does not recognize channel `" + name + "`.");
}

TEST_F(SystemPayloads, ReleasePageAndClipboardReadTheirMembers) {
  auto release = call("app:open-release-page", Json(" https://example.com/dl "));
  ASSERT_TRUE(release.ok()) << release.error();
  EXPECT_EQ(*release, (Json{{"success", true}, {"url", "https://example.com/dl"}}));
  auto refused = call("app:open-release-page", Json{{"url", "ftp://example.com/x"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid download URL");

  struct Case {
    Json payload;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{
           {Json{{"text", "a"}, {"html", "<b>b</b>"}}, "a"},
           {Json{{"text", "  "}, {"html", " <b>b</b> "}}, "<b>b</b>"},
           {Json{{"text", 5}, {"html", "h"}}, "h"},
           {Json::object(), ""},
           {Json("loose text"), ""},
       }) {
    auto result = call("clipboard:write-html", c.payload);
    ASSERT_TRUE(result.ok()) << c.payload.dump() << " " << result.error();
    EXPECT_EQ(*result, (Json{{"success", true}, {"text", c.written}})) << c.payload.dump();
  }
  EXPECT_EQ(desktop_.clipboard(), (std::vector<std::string>{"a", "<b>b</b>", "h", "", ""}));
}

TEST_F(SystemPayloads, UploadConsentTakesTextsAndFlagsOrTheirDefaults) {
  struct Case {
    Json payload;
    std::string consent;
    bool auto_send;
  };
  for (const Case& c : std::vector<Case>{
           {Json{{"consent", " always "}, {"autoSendSameCrash", true}}, "always", true},
           {Json{{"consent", ""}, {"autoSendSameCrash", "true"}}, "none", false},
           {Json{{"consent", 1}, {"autoSendSameCrash", 1}}, "none", false},
           {Json(nullptr), "none", false},
       }) {
    auto result = call("logs:set-upload-consent", c.payload);
    ASSERT_TRUE(result.ok()) << c.payload.dump() << " " << result.error();
    EXPECT_EQ(*result, (Json{{"success", true}}));
    auto settings = read_app_settings(*state_);
    ASSERT_TRUE(settings.ok());
    EXPECT_EQ((*settings)[settings_key::kDiagnosticsUploadConsent], c.consent) << c.payload.dump();
    EXPECT_EQ((*settings)[settings_key::kDiagnosticsAutoSendSameCrash], c.auto_send) << c.payload.dump();
    EXPECT_TRUE((*settings)[settings_key::kDiagnosticsLastPromptedAt].is_string());
    EXPECT_EQ((*settings)["theme"], "dark");
  }
}

TEST_F(SystemPayloads, ResolveTakesTheSnakeRuntimeModeOnlyWhenTheCamelOneIsNoText) {
  ASSERT_TRUE(call("db:save-settings", Json{{"model_name", "m1"}}).ok());
  struct Case {
    Json payload;
    std::string scope;
  };
  for (const Case& c : std::vector<Case>{
           {Json::object(), "chat"},
           {Json{{"runtime_mode", "wander"}}, "wander"},
           {Json{{"runtimeMode", 3}, {"runtime_mode", "wander"}}, "wander"},
           {Json{{"runtimeMode", " "}, {"runtime_mode", "wander"}}, "wander"},
           {Json{{"runtimeMode", " chat "}, {"runtime_mode", "wander"}}, "chat"},
           {Json{{"scope", 7}, {"runtimeMode", "wander"}}, "wander"},
       }) {
    auto result = call("ai-model-manager:resolve", c.payload);
    ASSERT_TRUE(result.ok()) << c.payload.dump() << " " << result.error();
    EXPECT_EQ((*result)["scope"], c.scope) << c.payload.dump() << " " << result->dump();
  }
}

}  // namespace
}  // namespace zarvo
