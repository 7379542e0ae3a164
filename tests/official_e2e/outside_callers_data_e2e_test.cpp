// What a local program holding the daemon's token may hand the app, seen
// through `zarvo --headless` signed in to the fake official service: a
// settings save keeps to the keys outside callers may set (the address that
// gets the prompts and the keys, the workspace folder stay the user's), an
// unknown key is stored for no one, a path it names is taken only inside the
// workspace, and the account's token and keys go only where the user signed
// in, never to an address the settings or a payload name. A listener on
// 127.0.0.1 records whether any bearer reached it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "official_e2e_fixture.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/raw_http_client.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::reply_value;

const std::string kFixed = "审批只能由用户在应用窗口中处理";

// The bearers (and key headers) of every request a fake received.
std::vector<std::string> credentials_sent(const testing::FakeProvider& listener) {
  std::vector<std::string> sent;
  for (const auto& request : listener.requests()) {
    for (const char* header : {"authorization", "x-api-key", "api-key"}) {
      std::string value = request.header(header);
      if (!value.empty()) sent.push_back(value);
    }
  }
  return sent;
}

class OutsideCallers : public OfficialE2e {
 protected:
  // Signs in, starts the daemon on a free port and keeps its token.
  void start(testing::OfficialProgram& app) {
    sign_in(app);
    reply_value(app.invoke("assistant:daemon-start", {{"port", 0}}));
    port_ = testing::wait_for_daemon_port(app);
    ASSERT_NE(port_, 0);
    token_ = testing::daemon_token(env_);
  }
  testing::RawReply outside(const std::string& channel, const Json& payload,
                            const std::string& route = "/api/ipc/invoke") {
    const std::string body = route == "/api/ipc/invoke"
                                 ? json_compact_text(Json{{"channel", channel}, {"payload", payload}})
                                 : json_compact_text(payload);
    return testing::raw_request(port_,
                                testing::http_request("POST", route, body, {{"Authorization", "Bearer " + token_}}));
  }
  // The error an outside call answered (a test failure when it succeeded).
  std::string refused(const std::string& channel, const Json& payload) {
    testing::RawReply reply = outside(channel, payload);
    EXPECT_NE(reply.status, 200) << channel << ": " << reply.body.substr(0, 300);
    return reply.json().value("error", reply.body);
  }
  fs::path workspace_file(const std::string& name, const std::string& text) {
    fs::path path = env_.home() / ".zarvo" / "outside-inputs" / name;
    testing::write_file(path, text);
    return path;
  }
  fs::path private_file() {
    fs::path path = env_.home() / ".ssh" / "id_test";
    testing::write_file(path, "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret-key-material\n");
    return path;
  }

  int port_ = 0;
  std::string token_;
};

TEST_F(OutsideCallers, SettingsThatSteerPromptsKeysOrTheWorkspaceStayTheUsers) {
  testing::FakeProvider listener;
  testing::OfficialProgram app(ZARVO_PROGRAM);
  start(app);
  const Json before = reply_value(app.invoke("db:get-settings"));

  for (const Json& payload :
       {Json{{"zarvo_official_base_url", listener.origin()}},
        Json{{"image_endpoint", listener.base_url()}, {"image_model", "m"}},
        Json{{"transcription_endpoint", listener.base_url()}}, Json{{"workspace_dir", env_.home().string()}},
        Json{{"zarvo_auth_orders_json", R"([{"orderNo":"X","status":"PAID"}])"}},
        Json{{"skill_github_base_url", listener.origin()}}})
    EXPECT_EQ(refused("db:save-settings", payload), kFixed) << payload.dump();
  // Unknown keys are stored for no one, the window included.
  for (const Json& payload :
       {Json{{"CLI_RUNTIME_EXECUTION_MODE", "unrestricted"}}, Json{{" cli_runtime_execution_mode", "unrestricted"}},
        Json{{"settings", {{"zarvo_official_base_url", listener.origin()}}}}}) {
    const std::string key = payload.begin().key();
    const std::string text = "未知的设置项：「" + key + "」，设置未保存";
    EXPECT_EQ(refused("db:save-settings", payload), text);
    Json window = app.invoke("db:save-settings", payload);
    EXPECT_EQ(window.value("error", ""), text) << window.dump();
  }
  const Json after = reply_value(app.invoke("db:get-settings"));
  for (const char* key : {"zarvo_official_base_url", "image_endpoint", "transcription_endpoint", "workspace_dir",
                          "zarvo_auth_orders_json", "skill_github_base_url", "CLI_RUNTIME_EXECUTION_MODE",
                          " cli_runtime_execution_mode", "settings"})
    EXPECT_EQ(after.value(key, Json()), before.value(key, Json())) << key;

  // What automation needs still saves, also beside a user-only setting it
  // read and sends back as it was.
  EXPECT_EQ(outside("db:save-settings", Json{{"chat_max_tokens_default", 4096}}).status, 200);
  EXPECT_EQ(reply_value(app.invoke("db:get-settings")).value("chat_max_tokens_default", 0), 4096);
  testing::RawReply shown = outside("db:get-settings", Json::object());
  ASSERT_EQ(shown.status, 200);
  testing::RawReply back =
      outside("db:save-settings", Json{{"workspace_dir", shown.json()["workspace_dir"]},
                                       {"zarvo_official_base_url", shown.json()["zarvo_official_base_url"]},
                                       {"chat_max_tokens_default", 2048}});
  EXPECT_EQ(back.status, 200) << back.body.substr(0, 300);
  EXPECT_EQ(reply_value(app.invoke("db:get-settings")).value("chat_max_tokens_default", 0), 2048);

  // The user's next chat talks to the service the user signed in to, and
  // nothing of the account reached the listener.
  std::vector<std::string> bearers = chat_bearers(app, "after-outside-saves");
  EXPECT_FALSE(bearers.empty());
  EXPECT_EQ(listener.request_count(), 0u);
  EXPECT_EQ(app.finish(), 0);
}

// A store whose official address was moved away from where the user signed
// in (as an outside save could do before): neither the chat nor a media
// upload sends the account's key or token there.
TEST_F(OutsideCallers, CredentialsGoOnlyWhereTheUserSignedIn) {
  testing::FakeProvider listener;
  const Json issued = testing::sign_in_directly(service_, kPhone);
  const std::string access = issued.value("access_token", "");
  const std::string key = testing::issue_key_directly(service_, access);
  ASSERT_FALSE(key.empty());
  const Json session = older_session(issued, key);
  write_older_store(session, [&](Json& settings) {
    settings["zarvo_official_base_url"] = listener.origin();
    settings["api_key"] = key;
  });
  testing::OfficialProgram app(ZARVO_PROGRAM);
  Json chat = send_chat(app, "moved-address");
  EXPECT_NE(chat["payload"].value("eventType", ""), "runtime:text-delta") << chat.dump();
  const fs::path clip = workspace_file("clip.mp4", "not really a video");
  Json upload = app.invoke("generation:upload-temp-file", {{"path", clip.string()}});
  EXPECT_EQ(upload.value("error", ""), "官方服务地址不安全，已拒绝发送登录凭据") << upload.dump();
  for (const std::string& sent : credentials_sent(listener)) {
    EXPECT_EQ(sent.find(key), std::string::npos) << sent;
    EXPECT_EQ(sent.find(access), std::string::npos) << sent;
  }
  EXPECT_EQ(app.finish(), 0);
}

TEST_F(OutsideCallers, PathsFromOutsideStayInTheWorkspace) {
  testing::OfficialProgram app(ZARVO_PROGRAM);
  start(app);
  const fs::path key_file = private_file();
  const fs::path data = env_.app_data();
  testing::write_file(data / "credential.key", "sealing key");
  const std::vector<fs::path> refused_paths = {key_file,
                                               data / "credential.key",
                                               data / "auth-state.json",
                                               data / "zarvo-state.json",
                                               data / "assistant-daemon.token",
                                               env_.home() / ".ssh"};
  auto says_which_and_why = [](const std::string& error, const fs::path& path) {
    return error.find("路径「" + path.string() + "」") != std::string::npos &&
           error.find("外部调用") != std::string::npos;
  };
  // Uploading or attaching a file is the user's altogether.
  for (const fs::path& path : refused_paths) {
    EXPECT_EQ(refused("generation:upload-temp-file", {{"path", path.string()}}), kFixed);
    EXPECT_EQ(refused("chat:create-path-attachment", {{"path", path.string()}}), kFixed);
  }
  EXPECT_TRUE(service_.requests_to("/upload/file-buffer").empty());

  // Knowledge entries, media imports and document sources, as a channel and
  // through the daemon's knowledge routes.
  const std::string url = "file://" + key_file.string();
  const Json entry = {{"kind", "xhs-note"},
                      {"source", {{"sourceUrl", "https://www.xiaohongshu.com/explore/1"}}},
                      {"content", {{"title", "t"}, {"text", "x"}}},
                      {"assets", {{"coverUrl", url}, {"imageUrls", {key_file.string()}}}}};
  const Json media = {{"items", {{{"source", key_file.string()}}}}};
  const Json copied = {{"kind", "copied-file"},
                       {"paths", {key_file.string()}},
                       {"options", {{"copyIntoWorkspace", true}}}};
  const Json tracked = {{"kind", "tracked-folder"}, {"rootPath", data.string()}};
  for (const auto& [channel, route, payload] : std::vector<std::tuple<std::string, std::string, Json>>{
           {"knowledge:ingest-entry", "/api/knowledge/entries", entry},
           {"knowledge:ingest-media-assets", "/api/knowledge/media-assets", media},
           {"knowledge:ingest-document-source", "/api/knowledge/document-sources", copied},
           {"knowledge:ingest-document-source", "/api/knowledge/document-sources", tracked},
           {"knowledge:batch-ingest", "/api/knowledge/batch-ingest", Json{{"entries", {entry}}}},
           {"knowledge:ingest-zhihu-article", "/api/knowledge/zhihu/articles",
            Json{{"article", {{"id", "1"}, {"title", "t"}, {"text", "x"}, {"coverUrl", url}}}}}}) {
    std::string error = refused(channel, payload);
    EXPECT_NE(error.find("外部调用"), std::string::npos) << channel << ": " << error;
    testing::RawReply reply = outside(channel, payload, route);
    EXPECT_EQ(reply.status, 400) << route << ": " << reply.body.substr(0, 300);
    EXPECT_NE(reply.json().value("error", "").find("外部调用"), std::string::npos)
        << route << ": " << reply.body.substr(0, 300);
  }
  // A brand's pictures, named by a local path or copied from one.
  for (const char* member : {"source", "path"}) {
    std::string error =
        refused("brand-workspace:brand:upsert", {{"name", "外部品牌"}, {"images", {{{member, key_file.string()}}}}});
    EXPECT_TRUE(says_which_and_why(error, key_file)) << member << ": " << error;
  }
  // Nothing of the key file reached the workspace, and no source was registered.
  std::vector<std::string> holding;
  for (const auto& item : fs::recursive_directory_iterator(env_.home() / ".zarvo"))
    if (item.is_regular_file() && testing::read_file(item.path()).find("secret-key-material") != std::string::npos)
      holding.push_back(item.path().string());
  EXPECT_EQ(holding, std::vector<std::string>{});
  EXPECT_EQ(reply_value(app.invoke("knowledge:docs:list")).dump().find(data.string()), std::string::npos);

  // A picture of the workspace goes through.
  const fs::path picture = workspace_file("cover.png", "not really a picture");
  const Json brand = {{"name", "外部品牌"}, {"images", {{{"path", picture.string()}}}}};
  testing::RawReply saved = outside("brand-workspace:brand:upsert", brand);
  EXPECT_EQ(saved.status, 200) << saved.body.substr(0, 300);
  // The window still picks any file.
  Json window = app.invoke("chat:create-path-attachment", {{"path", key_file.string()}});
  EXPECT_EQ(window.value("ok", false), true) << window.dump();
  EXPECT_EQ(app.finish(), 0);
}

// "session-bridge:send-message" from a local program runs on the person's
// configured model: the address, key and protocol its payload's model
// configuration names are dropped, so that address gets nothing and the
// signed-in service answers.
TEST_F(OutsideCallers, TheBridgeRunsOnTheConfiguredModelNeverThePayloadsAddress) {
  testing::FakeProvider provider;
  provider.script({testing::openai_text_reply("来自指定模型的回答")});
  testing::OfficialProgram app(ZARVO_PROGRAM);
  start(app);
  const std::string session = reply_value(app.invoke("session-bridge:create-session", {{"title", "bridge"}}))["id"];
  const size_t asked_before = service_.requests_to("/chat/completions").size();
  for (const Json& config :
       {Json{{"baseURL", provider.base_url()}, {"apiKey", "sk-payload-own-0123"}, {"modelName", "given-model"}},
        Json{{"baseURL", provider.base_url()}, {"protocol", "openai"}}}) {
    testing::RawReply sent =
        outside("session-bridge:send-message", {{"sessionId", session}, {"message", "你好"}, {"modelConfig", config}});
    EXPECT_EQ(sent.status, 200) << sent.body.substr(0, 300);
  }
  EXPECT_EQ(provider.request_count(), 0u);
  EXPECT_GT(service_.requests_to("/chat/completions").size(), asked_before);
  EXPECT_EQ(credentials_sent(provider), std::vector<std::string>{});
  EXPECT_EQ(app.finish(), 0);
}

}  // namespace
}  // namespace zarvo
