// The window command table: exact name matching, the argument errors, where
// commands run and the single reply of each call.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "events/event_sink.h"
#include "json/json_write.h"
#include "shell/window_commands.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

class RecordingServices : public ShellServices {
 public:
  Status show_notification(const std::string& title, const std::optional<std::string>& body,
                           const std::optional<std::string>&) override {
    shown.push_back(title + "|" + body.value_or(""));
    return ok_status();
  }
  Status open_with_system(const std::string& target) override { return Error{"no desktop"}; }
  std::vector<std::string> shown;
};

class WindowCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    state_ = make_app_state(env_.app_data() / "zarvo-state.json", std::move(store), env_.home() / ".zarvo");
    app_ = ShellApp{state_.get(), &services_};
  }

  // Sends one call; answers (taken, reply) with the reply awaited for taken calls.
  std::pair<bool, Result<Json>> call(const std::string& name, std::optional<Json> args = Json::object()) {
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    auto replies = std::make_shared<std::atomic<int>>(0);
    WindowCall c;
    c.command = name;
    c.args = std::move(args);
    c.reply = WindowReply([promise, replies](Result<Json> r) {
      if (replies->fetch_add(1) == 0) promise->set_value(std::move(r));
    });
    bool taken = window_command_handler(app_, std::move(c));
    if (!taken) return {false, Error{"not taken"}};
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {true, Error{"no reply"}};
    return {true, future.get()};
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
  RecordingServices services_;
  ShellApp app_;
};

TEST_F(WindowCommands, NamesMatchExactly) {
  auto [taken, reply] = call("spaces_list", Json{{"extra", 1}});
  ASSERT_TRUE(taken);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value()["activeSpaceId"], "default");
  EXPECT_EQ(reply.value()["spaces"][0]["name"], "默认空间");
  for (const char* name : {"Spaces_list", " spaces_list", "spaces_list ", "spaces", "plugin:window|close", ""})
    EXPECT_FALSE(call(name).first) << name;
  EXPECT_EQ(command_not_found_text("Spaces_list"), "Command Spaces_list not found");
  EXPECT_EQ(window_command_table().size(), 28u);
}

// Whether the tools bubblewrap confines can run here: a yes or no, and
// bwrap's reason with a no.
TEST_F(WindowCommands, ContentToolsStatusSaysWhetherTheSandboxRuns) {
  auto [taken, reply] = call("content_tools_status", Json::object());
  ASSERT_TRUE(taken);
  ASSERT_TRUE(reply.ok()) << reply.error();
  ASSERT_TRUE(reply.value()["available"].is_boolean()) << reply.value().dump();
  ASSERT_TRUE(reply.value()["reason"].is_string()) << reply.value().dump();
  EXPECT_EQ(reply.value()["available"] == true, reply.value()["reason"] == "") << reply.value().dump();
}

TEST_F(WindowCommands, ArgumentErrorsNameParameterCommandAndReason) {
  struct Case {
    const char* command;
    std::optional<Json> args;
    const char* error;
  };
  const Case cases[] = {
      {"ipc_invoke", Json::object(),
       "invalid args `channel` for command `ipc_invoke`: command ipc_invoke missing required key channel"},
      {"ipc_invoke", Json{{"channel", nullptr}},
       "invalid args `channel` for command `ipc_invoke`: invalid type: null, expected a string"},
      {"notifications_show_system", Json{{"title", nullptr}},
       "invalid args `title` for command `notifications_show_system`: invalid type: null, expected a string"},
      {"ipc_invoke", std::nullopt,
       "invalid args `channel` for command `ipc_invoke`: command ipc_invoke expected a value for key channel but "
       "the IPC call used a bytes payload"},
      {"ipc_send", Json{{"channel", 5}},
       "invalid args `channel` for command `ipc_send`: invalid type: integer `5`, expected a string"},
      {"notifications_list_remote", Json{{"limit", -1}},
       "invalid args `limit` for command `notifications_list_remote`: invalid value: integer `-1`, expected u64"},
      {"notifications_list_remote", Json{{"limit", 2.5}},
       "invalid args `limit` for command `notifications_list_remote`: invalid type: floating point `2.5`, expected u64"},
      {"notifications_list_remote", Json{{"unreadOnly", 1}},
       "invalid args `unreadOnly` for command `notifications_list_remote`: invalid type: integer `1`, expected a boolean"},
      {"notifications_mark_remote_read", Json::object(),
       "invalid args `notificationId` for command `notifications_mark_remote_read`: command "
       "notifications_mark_remote_read missing required key notificationId"},
      {"knowledge_list_page", Json{{"payload", nullptr}},
       "invalid args `payload` for command `knowledge_list_page`: command knowledge_list_page missing required key "
       "payload"},
  };
  for (const auto& c : cases) {
    auto [taken, reply] = call(c.command, c.args);
    ASSERT_TRUE(taken) << c.command;
    ASSERT_FALSE(reply.ok()) << c.command;
    EXPECT_EQ(reply.error(), c.error);
  }
  auto [taken, reply] = call("knowledge_get_item_detail", Json{{"payload", Json{{"kind", "x"}}}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().rfind("invalid args `payload` for command `knowledge_get_item_detail`: ", 0), 0u)
      << reply.error();
}

TEST_F(WindowCommands, CommandsWithoutArgumentsIgnoreTheBody) {
  auto [taken, reply] = call("spaces_list", std::nullopt);
  ASSERT_TRUE(reply.ok()) << reply.error();
  auto [taken2, reply2] = call("notifications_permission_state", Json::array({1, 2}));
  ASSERT_TRUE(reply2.ok());
  EXPECT_EQ(reply2.value(), Json({{"state", "granted"}}));
}

TEST_F(WindowCommands, TheFileIndexDashboardIsWrittenInItsMemberOrder) {
  auto [taken, reply] = call("knowledge_get_file_index_dashboard", Json::array({"ignored"}));
  ASSERT_TRUE(reply.ok()) << reply.error();
  const std::string text = json_compact_text(reply.value());
  EXPECT_EQ(text.rfind("{\"overall\":{\"status\":\"idle\",\"indexedFiles\":0,\"totalFiles\":0,", 0), 0u) << text;
  EXPECT_NE(text.find("\"scopes\":[{\"scopeId\":\"workspace\",\"name\":\"全局知识库\""), std::string::npos) << text;
}

TEST_F(WindowCommands, IpcInvokeReachesTheDispatcher) {
  auto absent = call("ipc_invoke", Json{{"channel", "no:such-channel"}});
  auto null_payload = call("ipc_invoke", Json{{"channel", "no:such-channel"}, {"payload", nullptr}});
  ASSERT_FALSE(absent.second.ok());
  EXPECT_EQ(absent.second.error(), "Zarvo host does not recognize channel `no:such-channel`.");
  EXPECT_EQ(null_payload.second.error(), absent.second.error());
}

TEST_F(WindowCommands, IpcSendAnswersNull) {
  for (const char* channel : {"chat:send-message", "Chat:send-message", "spaces:list"}) {
    auto [taken, reply] = call("ipc_send", Json{{"channel", channel}, {"payload", Json::object()}});
    ASSERT_TRUE(reply.ok()) << channel << ": " << reply.error();
    EXPECT_TRUE(reply.value().is_null());
  }
}

// Holds every runtime event at the sink until opened, so a detached turn can
// be caught while it still uses the state.
class GateSink : public EventSink {
 public:
  void emit(std::string_view event, const std::string&) override {
    if (event != "runtime:event") return;
    if (!entered_flag_.exchange(true)) entered_.set_value();
    opened_.wait();
  }
  std::future<void> entered() { return entered_.get_future(); }
  void open() { open_.set_value(); }

 private:
  std::atomic<bool> entered_flag_{false};
  std::promise<void> entered_, open_;
  std::shared_future<void> opened_ = open_.get_future().share();
};

TEST_F(WindowCommands, ADetachedTurnKeepsItsStateUntilItEnds) {
  auto previous = current_event_sink();
  auto gate = std::make_shared<GateSink>();
  set_event_sink(gate);
  auto entered = gate->entered();
  auto [taken, reply] = call("ipc_send", Json{{"channel", "chat:send-message"}, {"payload", {{"sessionId", "s-1"}}}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(reply.value().is_null());
  // The failed turn is reporting its checkpoint, through the state.
  ASSERT_EQ(entered.wait_for(std::chrono::seconds(30)), std::future_status::ready);

  auto ended = std::async(std::launch::async, [this] { state_.reset(); });
  EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the state ended while its detached turn still used it";
  gate->open();
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  set_event_sink(previous);
}

TEST_F(WindowCommands, HandlerCommandsRunOnTheCallingThread) {
  auto caller = std::this_thread::get_id();
  std::thread::id replied_on;
  WindowCall c;
  c.command = "notifications_show_system";
  c.args = Json{{"title", "  完成  "}, {"body", " 已生成 "}};
  c.reply = WindowReply([&](Result<Json> r) {
    replied_on = std::this_thread::get_id();
    EXPECT_TRUE(r.ok());
  });
  ASSERT_TRUE(window_command_handler(app_, std::move(c)));
  EXPECT_EQ(replied_on, caller);
  ASSERT_EQ(services_.shown.size(), 1u);
  EXPECT_EQ(services_.shown[0], "完成|已生成");

  auto [taken, blank] = call("notifications_show_system", Json{{"title", "   "}});
  EXPECT_EQ(blank.error(), "title is required");
}

TEST_F(WindowCommands, RemoteNotificationsNeedTheOfficialSignIn) {
  for (const char* name :
       {"notifications_list_remote", "notifications_sync_remote", "notifications_mark_all_remote_read"}) {
    auto [taken, reply] = call(name);
    EXPECT_EQ(reply.error(), "官方账号未登录") << name;
  }
  // Signed out, the sign-in text comes before any argument check.
  auto [taken, reply] = call("notifications_mark_remote_read", Json{{"notificationId", "  "}});
  EXPECT_EQ(reply.error(), "官方账号未登录");
}

TEST_F(WindowCommands, TheTaskCommandsReachTheTaskChannels) {
  auto [taken, reply] = call("tasks_list");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(reply->is_array());
  auto [created_taken, created] = call("tasks_create", Json{{"payload", {{"taskType", "product_generation"}}}});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ((*created)["taskType"], "product_generation");
  auto [patch_taken, patched] = call("tasks_patch", Json{{"payload", {{"taskId", "  "}}}});
  EXPECT_EQ(patched.error(), "缺少 taskId");
}

TEST_F(WindowCommands, TheSessionBridgeWindowCommandCreatesASession) {
  auto [taken, reply] = call("session_bridge_create_session", Json{{"payload", {{"title", "  From the window  "}}}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["title"], "From the window");
}

TEST_F(WindowCommands, ABrokenStoreLockIsReportedAsText) {
  state_->store->mark_broken();
  auto [taken, reply] = call("spaces_list");
  EXPECT_EQ(reply.error(), "状态锁已损坏");
}

TEST(WindowReplyTest, OnlyTheFirstReplyIsSent) {
  int sent = 0;
  WindowReply reply([&](Result<Json>) { ++sent; });
  reply.send(Json(1));
  reply.send(Json(2));
  EXPECT_EQ(sent, 1);
}

}  // namespace
}  // namespace zarvo
