// The real-IPC commands' parts that need no app: option readers, the HTTP
// answer split, step markers, expectations, the model configuration from
// the environment, and the app start's log and command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "bin/zarvo_runtime_probe/app_launch.h"
#include "bin/zarvo_runtime_probe/daemon_client.h"
#include "bin/zarvo_runtime_probe/real_ipc.h"
#include "probe/probe_tree.h"

namespace probe {
namespace {

using Args = std::vector<std::string>;

TEST(InvokeRealIpcOptions, ReadsEveryOptionAndNamesWhatIsWrong) {
  struct Case {
    Args args;
    std::string error;
  };
  const Case cases[] = {
      {{}, "invoke-real-ipc requires --channel"},
      {{"--channel", "   "}, "invoke-real-ipc requires --channel"},
      {{"--channel"}, "--channel requires a value"},
      {{"--host"}, "--host requires a value"},
      {{"--port"}, "--port requires a value"},
      {{"--payload-json"}, "--payload-json requires a value"},
      {{"--app-command"}, "--app-command requires a value"},
      {{"--timeout-seconds"}, "--timeout-seconds requires a value"},
      {{"--model-config-json"}, "--model-config-json requires a value"},
      {{"--model-config-env-prefix"}, "--model-config-env-prefix requires a value"},
      {{"--port", "65536"}, "invalid --port value: number too large to fit in target type"},
      {{"--port", "x"}, "invalid --port value: invalid digit found in string"},
      {{"--timeout-seconds", "0"}, "--timeout-seconds must be greater than 0"},
      {{"--payload-json", "{"}, "invalid --payload-json value: "},
      {{"--model-config-env-prefix", "  "}, "--model-config-env-prefix cannot be empty"},
      {{"chat:send-message"}, "unknown invoke-real-ipc option: chat:send-message"},
  };
  for (const Case& c : cases) {
    Result<InvokeRealIpcOptions> read = parse_invoke_real_ipc_options(c.args);
    ASSERT_FALSE(read) << c.error;
    EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
  }
  Result<InvokeRealIpcOptions> read = parse_invoke_real_ipc_options({"--channel",
                                                                     " app:get-version ",
                                                                     "--port",
                                                                     "+0",
                                                                     "--host",
                                                                     "--send",
                                                                     "--payload-json",
                                                                     R"({"b":1,"a":2})",
                                                                     "--model-config-env",
                                                                     "--model-config-env-prefix",
                                                                     " P ",
                                                                     "--timeout-seconds",
                                                                     "5",
                                                                     "--send",
                                                                     "--start-app",
                                                                     "--keep-app",
                                                                     "--isolated-home",
                                                                     "--app-command",
                                                                     "exec true",
                                                                     "--token-file",
                                                                     "/t",
                                                                     "--require-model-config"});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->channel, "app:get-version");
  EXPECT_EQ(read->app.daemon.host, "--send");
  EXPECT_EQ(read->app.daemon.port, 0);
  EXPECT_TRUE(read->app.port_given);
  EXPECT_EQ(read->model_config_env_prefix, "P");
  EXPECT_EQ(read->app.timeout_seconds, 5u);
  EXPECT_TRUE(read->send && read->app.start_app && read->app.keep_app && read->app.isolated_home &&
              read->require_model_config);
  EXPECT_EQ(read->app.app_command, "exec true");
  EXPECT_EQ(read->app.token_file, fs::path("/t"));
  Result<InvokeRealIpcOptions> defaults = parse_invoke_real_ipc_options({"--channel", "c"});
  EXPECT_EQ(defaults->app.daemon.host, "127.0.0.1");
  EXPECT_EQ(defaults->app.daemon.port, 31937);
  EXPECT_EQ(defaults->app.timeout_seconds, 120u);
  EXPECT_EQ(defaults->payload, Json::object());
}

TEST(RealIpcSequenceOptions, ReadsTheStepsWhenMet) {
  struct Case {
    Args args;
    std::string error;
  };
  const Case cases[] = {
      {{}, "invoke-real-ipc-sequence requires --steps-json"},
      {{"--steps-json", "[]"}, "invoke-real-ipc-sequence requires at least one step"},
      {{"--steps-json", "{}"}, "--steps-json must be a JSON array"},
      {{"--steps-json", "[x"}, "invalid --steps-json value: "},
      {{"--steps-json", R"([{"channel":"a"},3])"}, "step 1 missing channel"},
      {{"--steps-json", R"([{"channel":" "}])"}, "step 0 missing channel"},
      {{"--steps-json", R"([{"channel":"a","expect":null}])"}, "step 0 expect must be a JSON object"},
      {{"--steps-json"}, "--steps-json requires a value"},
      {{"--channel", "x"}, "unknown invoke-real-ipc-sequence option: --channel"},
      {{"--timeout-seconds", "0"}, "--timeout-seconds must be greater than 0"},
  };
  for (const Case& c : cases) {
    Result<RealIpcSequenceOptions> read = parse_real_ipc_sequence_options(c.args);
    ASSERT_FALSE(read) << c.error;
    EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
  }
  Result<RealIpcSequenceOptions> read = parse_real_ipc_sequence_options(
      {"--steps-json", R"([{"channel":"x"}])", "--steps-json",
       R"([{"channel":" a ","send":"true"},{"channel":"b","payload":null,"send":true,"expect":{"x":1}}])"});
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->steps.size(), 2u);
  EXPECT_EQ(read->steps[0].channel, "a");
  EXPECT_FALSE(read->steps[0].send) << "a text is not true";
  EXPECT_EQ(read->steps[0].payload, Json::object());
  EXPECT_TRUE(read->steps[1].payload.is_null());
  EXPECT_TRUE(read->steps[1].send);
}

TEST(DaemonAnswers, SplitTheBodyOnlyFromA200) {
  struct Case {
    std::string response;
    std::string body_or_error;
    bool ok;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n{\"a\":1}", "{\"a\":1}", true},
      {"HTTP/1.1 200\r\n\r\n{}", "real IPC request failed: HTTP/1.1 200; body={}", false},
      {"HTTP/1.1 404 Not Found\r\n\r\nnope", "real IPC request failed: HTTP/1.1 404 Not Found; body=nope", false},
      {"HTTP/1.1 400 Bad Request\r\n\r\n{\"error\":\"x\"}",
       "real IPC request failed: HTTP/1.1 400 Bad Request; body={\"error\":\"x\"}", false},
      {"garbage", "invalid HTTP response from real IPC request: garbage", false},
      {"HTTP/1.1 200 OK\r\n\r\n", "", true},
  };
  for (const Case& c : cases) {
    Result<std::string> split = split_http_response(c.response, "real IPC request");
    EXPECT_EQ(split.ok(), c.ok);
    EXPECT_EQ(split ? *split : split.error(), c.body_or_error);
  }
}

TEST(SequenceSteps, MarkersTakeIdsFromEarlierAnswers) {
  std::vector<Json> answers = {Json{{"id", "  task-1 "}, {"jobId", "job-9"}}, Json{{"id", " "}}};
  Json payload = {{"__taskIdFromStep", 0}, {"__jobIdFromStep", 0}, {"keep", true}};
  ASSERT_TRUE(resolve_step_marker(payload, answers, "__taskIdFromStep", "id", "taskId"));
  ASSERT_TRUE(resolve_step_marker(payload, answers, "__jobIdFromStep", "jobId", "jobId"));
  EXPECT_EQ(payload, (Json{{"jobId", "job-9"}, {"keep", true}, {"taskId", "task-1"}}));
  for (const Json& marker : {Json("0"), Json(-1), Json(0.5)}) {
    Json unchanged = {{"__taskIdFromStep", marker}};
    ASSERT_TRUE(resolve_step_marker(unchanged, answers, "__taskIdFromStep", "id", "taskId"));
    EXPECT_TRUE(unchanged.contains("__taskIdFromStep")) << marker.dump();
  }
  for (int k : {1, 2}) {
    Json bad = {{"__taskIdFromStep", k}};
    EXPECT_EQ(resolve_step_marker(bad, answers, "__taskIdFromStep", "id", "taskId").error(),
              "payload requested __taskIdFromStep=" + std::to_string(k) + ", but that response has no id");
  }
}

TEST(SequenceSteps, ExpectationsWalkDottedPaths) {
  const Json answer = {{"items", {{{"name", "a"}}}}, {"n", 1}, {"f", 1.0}, {"obj", {{"0", "zero"}}}};
  struct Case {
    std::string path;
    Json expected;
    std::string error;  // empty: passes
  };
  const Case cases[] = {
      {"items.0.name", "a", ""},
      {" ", answer, ""},
      {"n", 1, ""},
      {"n", 1.0, "step 2 expectation failed: path n expected 1.0 but got 1"},
      {"f", 1, "step 2 expectation failed: path f expected 1 but got 1.0"},
      {"items.1", nullptr, "step 2 expectation failed: path items.1 was missing"},
      {"obj.0", "zero", "step 2 expectation failed: path obj.0 was missing"},
      {"n..x", 1, "step 2 expectation failed: path n..x was missing"},
      {"absent", 1, "step 2 expectation failed: path absent was missing"},
  };
  for (const Case& c : cases) {
    Status checked = check_expectation(2, c.path, c.expected, answer);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.path;
  }
}

TEST(ModelConfig, ComesWholeFromTheEnvironmentOrNotAtAll) {
  for (const char* name : {"PT_BASE_URL", "PT_API_KEY", "PT_MODEL", "PT_MODEL_NAME"}) ::unsetenv(name);
  EXPECT_FALSE(model_config_from_env("PT").value());
  ::setenv("PT_MODEL_NAME", "m", 1);
  EXPECT_EQ(model_config_from_env("PT").error(), "incomplete PT model config env; missing BASE_URL, API_KEY");
  ::setenv("PT_BASE_URL", " http://127.0.0.1:1 ", 1);
  ::setenv("PT_API_KEY", "  ", 1);
  EXPECT_EQ(model_config_from_env("PT").error(), "incomplete PT model config env; missing API_KEY");
  ::setenv("PT_API_KEY", "sk", 1);
  EXPECT_EQ(*model_config_from_env("PT").value(),
            (Json{{"apiKey", "sk"}, {"baseURL", "http://127.0.0.1:1"}, {"modelName", "m"}}));
  for (const char* name : {"PT_BASE_URL", "PT_API_KEY", "PT_MODEL", "PT_MODEL_NAME"}) ::unsetenv(name);

  Json payload = Json::array();
  EXPECT_EQ(attach_model_config(payload, Json::object()).error(),
            "payload must be a JSON object to attach modelConfig");
  Json object = {{"modelConfig", 1}};
  EXPECT_EQ(attach_model_config(object, Json("x")).error(), "--model-config-json must be a JSON object");
  ASSERT_TRUE(attach_model_config(object, Json{{"k", 1}}));
  EXPECT_EQ(object, (Json{{"modelConfig", {{"k", 1}}}}));
}

TEST(ModelConfig, ARequiredIncompleteConfigFailsBeforeAnyRequest) {
  testing::TempFolder tmp;
  Result<InvokeRealIpcOptions> options = parse_invoke_real_ipc_options(
      {"--channel", "chat:send-message", "--require-model-config", "--port", "1", "--model-config-json",
       R"({"baseURL":"http://127.0.0.1:1","apiKey":" ","modelName":"m"})"});
  ASSERT_TRUE(options);
  Result<Json> reply = invoke_real_ipc(testing::roots_in(tmp.path(), tmp.path() / "out"), *options);
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().starts_with("real IPC probe requires modelConfig with baseURL, apiKey, and modelName."));
  options->require_model_config = false;
  EXPECT_EQ(invoke_real_ipc(testing::roots_in(tmp.path(), tmp.path() / "out"), *options).error(),
            "Zarvo assistant daemon is not reachable at http://127.0.0.1:1; start the app first or pass --start-app "
            "to launch the zarvo dev app for this probe");
}

TEST(AppLaunch, WritesItsHeaderAndQuotesTheProgram) {
  EXPECT_EQ(default_app_command("/a/it's here/zarvo"), "exec '/a/it'\"'\"'s here/zarvo' --headless");
  testing::TempFolder tmp;
  testing::write_text(tmp.path() / "it's" / "zarvo", "#!/bin/sh\necho started-ok\n");
  fs::permissions(tmp.path() / "it's" / "zarvo", fs::perms::owner_all);
  ProbeRoots roots = testing::roots_in(tmp.path(), tmp.path() / "out");
  for (bool isolated : {false, true}) {
    AppLaunchOptions options;
    options.app_command = default_app_command(tmp.path() / "it's" / "zarvo");
    options.isolated_home = isolated;
    options.daemon.port = 4321;
    options.port_given = true;
    Result<std::unique_ptr<AppProcess>> app = start_desktop_app(roots, options);
    ASSERT_TRUE(app) << app.error();
    fs::path log = (*app)->log_path();
    while (!(*app)->exited()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = testing::read_text(log);
    std::string header = "$ " + *options.app_command + "\n# Waiting for http://127.0.0.1:4321/api/ipc/health\n";
    if (isolated) header += "# HOME=" + (log.parent_path() / "home").string() + "\n";
    EXPECT_EQ(text, header + "started-ok\n");
    if (isolated) {
      EXPECT_EQ(testing::read_text(*(*app)->data_dir() / "zarvo-state.json"), isolated_store_text(4321));
      EXPECT_NE(isolated_store_text(4321).find("\"zarvo_official_base_url\":\"http://127.0.0.1:9\""),
                std::string::npos);
    }
  }
}

TEST(AppLaunch, AnAppThatEndsAtOnceEndsTheWaitWithItsLog) {
  testing::TempFolder tmp;
  ProbeRoots roots = testing::roots_in(tmp.path(), tmp.path() / "out");
  AppLaunchOptions options;
  options.app_command = "echo no daemon here >&2; exit 3";
  options.isolated_home = true;
  Result<std::unique_ptr<AppProcess>> app = start_desktop_app(roots, options);
  ASSERT_TRUE(app) << app.error();
  DaemonAddress daemon{"127.0.0.1", 0};
  // The error says the process ended, not that the wait ran out.
  Status up = wait_for_started_app(**app, daemon, 3600);
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error(), "Zarvo app process pid=" + std::to_string((*app)->pid()) +
                            " ended before its assistant daemon answered; log=" + (*app)->log_path().string());
  EXPECT_NE(testing::read_text((*app)->log_path()).find("no daemon here"), std::string::npos);
  EXPECT_EQ(testing::file_mode_bits((*app)->home()->string()), 0700u);
}

}  // namespace
}  // namespace probe
