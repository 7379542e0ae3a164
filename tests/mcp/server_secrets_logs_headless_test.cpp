// What an MCP server's record holds as its secrets (the bearer token of the
// variable it names, in either of its two places, and the values of its
// environment under any name) never shows in the recent log lines, the log
// files or a diagnostics bundle once a page logs it: from the save that
// brings the record on, and after a restart, before any server ran.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_session.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Every entry of the zip at `path`, one after another.
std::string zip_text(const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return "";
  std::string out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file) continue;
    std::string text(st.size, '\0');
    zip_fread(file, text.data(), st.size);
    zip_fclose(file);
    out += std::string(st.name) + ":\n" + text + "\n";
  }
  zip_close(archive);
  return out;
}

struct SecretForm {
  const char* form;
  std::string value;
};

// Each form logged by a page, then every place a log line reaches read back.
void expect_none_shown(testing::HeadlessSession& app, int& id, const testing::TempEnv& env,
                       const std::vector<SecretForm>& forms, const std::string& life) {
  for (const SecretForm& secret : forms) {
    const std::string marker = "页面记下了" + life + " " + secret.form;
    testing::reply_value(
        app.invoke(id++, "logs:append-renderer", {{"level", "info"}, {"message", marker + " " + secret.value}}));
    app.call(id++, "debug:ui-log",
             Json{{"scope", "mcp"}, {"event", "shown"}, {"payload", {{"form", secret.form}, {"value", secret.value}}}},
             "ipc_send");
  }
  const std::string recent = testing::reply_value(app.invoke(id++, "logs:get-recent", {{"limit", 500}})).dump();
  Json bundle = testing::reply_value(app.invoke(id++, "logs:export-bundle", Json::object()));
  ASSERT_EQ(bundle.value("success", false), true) << bundle.dump();
  struct Place {
    std::string name, text;
  } places[] = {
      {"logs:get-recent", recent},
      {"renderer.ndjson", testing::read_file(env.app_data() / "logs" / "current" / "renderer.ndjson")},
      {"host.ndjson", testing::read_file(env.app_data() / "logs" / "current" / "host.ndjson")},
      {"the diagnostics bundle", zip_text(bundle["path"].get<std::string>())},
  };
  for (const Place& place : places) {
    EXPECT_FALSE(place.text.empty()) << life << ": " << place.name;
    for (const SecretForm& secret : forms)
      EXPECT_EQ(place.text.find(secret.value), std::string::npos)
          << life << ": " << place.name << " shows the " << secret.form;
  }
  // The lines themselves are there, only their secrets are gone.
  for (const char* place : {"logs:get-recent", "renderer.ndjson"}) {
    const std::string& text = place == std::string("logs:get-recent") ? recent : places[1].text;
    EXPECT_NE(text.find("页面记下了" + life + " " + forms.front().form), std::string::npos) << life << ": " << place;
  }
}

TEST(McpServerSecretsInLogs, EveryFormIsRedactedFromItsSaveAndAfterARestart) {
  testing::TempEnv env;
  testing::ScopedVariables vars;
  // Names of no credential form: the record says what they hold.
  const std::string nested_bearer = "nestedBearer7d8e9f0a1b2c";
  const std::string plain_bearer = "plainBearer5e6f7a8b9c0d";
  vars.set("SRV_ONE_AUTH", nested_bearer);
  vars.set("SRV_TWO_LOGIN", plain_bearer);
  const std::vector<SecretForm> forms = {
      {"token of the variable named under zarvo", nested_bearer},
      {"token of the variable named at the top", plain_bearer},
      {"environment value of a plain name", "envPlainValue3c4d5e6f7a8b"},
      {"environment value of another plain name", "envConfigValue9a8b7c6d5e"},
      {"environment value of a credential name", "envTokenValue1f2e3d4c5b6a"},
  };
  int id = 1;
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    Json added = testing::reply_value(app.invoke(id++, "mcp:add",
                                                 Json{{"name", "remote-one"},
                                                      {"transport", "streamable-http"},
                                                      {"url", "http://127.0.0.1:9/mcp"},
                                                      {"bearerTokenEnvVar", "SRV_ONE_AUTH"},
                                                      {"env", {{"SRV_MODE", forms[2].value}}}}));
    ASSERT_EQ(added.value("success", false), true) << added.dump();
    Json server = {{"id", "remote-two"},
                   {"name", "remote-two"},
                   {"enabled", false},
                   {"transport", "sse"},
                   {"url", "http://127.0.0.1:9/sse"},
                   {"env", {{"SRV_CONFIG", forms[3].value}, {"GITHUB_TOKEN", forms[4].value}}},
                   {"oauth", {{"bearerTokenEnvVar", "SRV_TWO_LOGIN"}}}};
    Json saved = testing::reply_value(app.invoke(id++, "mcp:save", Json{{"server", server}}));
    ASSERT_EQ(saved.value("success", false), true) << saved.dump();
    expect_none_shown(app, id, env, forms, "saved");
    ASSERT_EQ(app.finish(), 0);
  }
  {
    testing::HeadlessSession app(ZARVO_PROGRAM);
    expect_none_shown(app, id, env, forms, "restarted");
    ASSERT_EQ(app.finish(), 0);
  }
}

}  // namespace
}  // namespace zarvo
