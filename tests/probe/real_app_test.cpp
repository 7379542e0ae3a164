// The probe against the real zarvo it was built beside: one call, a
// sequence whose turn a scripted model answers, an app kept running after
// the probe, a missing token file, and an app that goes with a probe
// killed by -9.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bin/zarvo_runtime_probe/app_launch.h"
#include "bin/zarvo_runtime_probe/probe_child_process.h"
#include "bin/zarvo_runtime_probe/daemon_client.h"
#include "bin/zarvo_runtime_probe/loopback_socket.h"
#include "bin/zarvo_runtime_probe/model_fixture.h"
#include "bin/zarvo_runtime_probe/stream_fixture.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "probe/daemon_calls.h"
#include "probe/probe_tree.h"
#include "app_state/app_store.h"
#include "records/record.h"
#include "media_runtime/fake_image_endpoint.h"
#include "support/fake_provider.h"
#include "support/loopback_server.h"
#include "support/test_pictures.h"
#include "support/temp_env.h"

namespace probe {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

fs::path sibling_of_probe() { return fs::path(ZARVO_PROBE_PROGRAM).parent_path() / "zarvo"; }

ChildOutput run_probe(const Args& args) {
  ChildLimits limits;
  limits.time_limit = 120s;
  Result<ChildOutput> ran = run_child(ZARVO_PROBE_PROGRAM, args, limits);
  EXPECT_TRUE(ran) << ran.error();
  return ran ? *ran : ChildOutput{};
}

// The app's pid from the probe's "started Zarvo app process pid=" line; 0 without one.
pid_t started_pid(const std::string& err) {
  const std::string marker = "started Zarvo app process pid=";
  size_t at = err.find(marker);
  if (at == std::string::npos) return 0;
  // The line may have arrived only in part: no digits yet is no pid yet.
  pid_t pid = 0;
  for (size_t i = at + marker.size(); i < err.size() && err[i] >= '0' && err[i] <= '9'; ++i)
    pid = pid * 10 + (err[i] - '0');
  return pid;
}

// Whether the process is gone (or only a zombie waiting for its new parent).
bool gone(pid_t pid) {
  std::string stat = testing::read_text("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!gone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class RealApp : public ::testing::Test {
 protected:
  std::string out() const { return (runs.path() / "runs").string(); }
  testing::TempFolder runs;
};

TEST_F(RealApp, OneCallStartsTheAppAnswersAndStopsIt) {
  ChildOutput ran = run_probe(
      {"invoke-real-ipc", "--start-app", "--isolated-home", "--channel", "app:get-version", "--output-dir", out()});
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "\"" ZARVO_VERSION "\"\n");
  pid_t pid = started_pid(ran.err);
  ASSERT_GT(pid, 0) << ran.err;
  // The probe reaps the app before it ends.
  EXPECT_TRUE(gone(pid)) << "the app was stopped before the probe ended";
}

TEST_F(RealApp, ASequenceSendsATurnToAScriptedModelAndChecksTheAnswer) {
  zarvo::testing::FakeProvider model;
  // The app's own home, its model the scripted one and its daemon on a port
  // the system picked; the probe starts the app into it.
  zarvo::testing::TempEnv env;
  // The app picks its daemon's port; the probe reads it from the app's log.
  uint16_t port = 0;
  zarvo::AppStore store = zarvo::testing::initial_local_store();
  store.settings["api_endpoint"] = model.base_url();
  store.settings["api_key"] = "sk-probe-secret";
  store.settings["model_name"] = "gpt-4o";
  store.assistant_state.enabled = true;
  store.assistant_state.auto_start = true;
  store.assistant_state.port = port;
  zarvo::testing::write_file(env.app_data() / "zarvo-state.json", zarvo::record_text(store));
  Json steps = Json::array({
      {{"channel", "session-bridge:create-session"},
       {"payload", {{"title", "probe"}}},
       {"expect", {{"title", "probe"}}}},
      {{"channel", "session-bridge:send-message"},
       {"payload", {{"message", "hello from runtime probe"}}},
       {"expect", {{"response", "Done"}, {"accepted", true}}}},
  });
  auto sequence = [&](const Json& which) {
    return run_probe({"invoke-real-ipc-sequence", "--start-app", "--port", std::to_string(port), "--app-command",
                      default_app_command(sibling_of_probe()), "--steps-json", which.dump(), "--output-dir", out()});
  };
  model.script({zarvo::testing::openai_text_reply("Done")});
  ChildOutput ran = sequence(steps);
  ASSERT_EQ(ran.exit_code, 0) << ran.err << ran.out;
  Result<Json> printed = parse_json_text(ran.out);
  ASSERT_TRUE(printed) << ran.out;
  EXPECT_EQ(printed->at("success"), true);
  EXPECT_EQ(printed->at("responses").size(), 2u);
  ASSERT_EQ(model.requests().size(), 1u);
  EXPECT_NE(model.requests()[0].body.find("hello from runtime probe"), std::string::npos);
  EXPECT_EQ(ran.out.find("sk-probe-secret"), std::string::npos);
  EXPECT_EQ(ran.err.find(zarvo::testing::read_file(env.app_data() / "assistant-daemon.token").substr(0, 16)),
            std::string::npos)
      << "the token is never printed";

  Json wrong = steps;
  wrong[1]["expect"] = {{"response", "Other"}};
  model.script({zarvo::testing::openai_text_reply("Done")});
  ChildOutput failed = sequence(wrong);
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.err.find("step 1 expectation failed: path response expected \"Other\" but got \"Done\""),
            std::string::npos)
      << failed.err;
  EXPECT_EQ(failed.out, "");
}

// A sequence follows a generation job to its end: it submits an image job
// naming a picture of the workspace, waits for it, reads it, retries it and
// waits again, and a cancel of the finished job leaves it finished; the
// fake image endpoint answers each attempt.
TEST_F(RealApp, ASequenceFollowsAGenerationJobToItsEnd) {
  zarvo::testing::FakeImageEndpoint images;
  zarvo::testing::TempEnv env;
  // The app picks its daemon's port; the probe reads it from the app's log.
  uint16_t port = 0;
  zarvo::AppStore store = zarvo::testing::initial_local_store();
  const Json image_settings = images.settings();
  for (const auto& [key, value] : image_settings.items()) store.settings[key] = value;
  store.assistant_state.enabled = true;
  store.assistant_state.auto_start = true;
  store.assistant_state.port = port;
  zarvo::testing::write_file(env.app_data() / "zarvo-state.json", zarvo::record_text(store));
  const fs::path reference = env.home() / ".zarvo" / "refs" / "pic.png";
  zarvo::testing::write_png(reference, 4, 4);
  const Json wait = {{"__jobIdFromStep", 0}, {"timeoutMs", 100000}};
  const Json steps = Json::array({
      {{"channel", "generation:submit-image"},
       {"payload", {{"prompt", "一只猫"}, {"referenceImages", {reference.string()}}}},
       {"expect", {{"status", "queued"}, {"kind", "image"}}}},
      {{"channel", "generation:await-job"}, {"payload", wait}, {"expect", {{"status", "completed"}}}},
      {{"channel", "generation:get-job"}, {"payload", {{"__jobIdFromStep", 0}}}, {"expect", {{"status", "completed"}}}},
      {{"channel", "generation:retry-job"}, {"payload", {{"__jobIdFromStep", 0}}}, {"expect", {{"status", "queued"}}}},
      {{"channel", "generation:await-job"}, {"payload", wait}, {"expect", {{"status", "completed"}}}},
      {{"channel", "generation:cancel-job"},
       {"payload", {{"__jobIdFromStep", 0}}},
       {"expect", {{"status", "completed"}}}},
      {{"channel", "generation:list-jobs"}, {"payload", Json::object()}, {"expect", {{"success", true}}}},
  });
  ChildOutput ran =
      run_probe({"invoke-real-ipc-sequence", "--start-app", "--port", std::to_string(port), "--app-command",
                 default_app_command(sibling_of_probe()), "--steps-json", steps.dump(), "--output-dir", out()});
  ASSERT_EQ(ran.exit_code, 0) << ran.err << ran.out;
  Result<Json> printed = parse_json_text(ran.out);
  ASSERT_TRUE(printed) << ran.out;
  const Json& responses = printed->at("responses");
  ASSERT_EQ(responses.size(), steps.size());
  const std::string job = responses[0].at("jobId");
  EXPECT_EQ(responses[2].at("jobId"), job);
  EXPECT_EQ(images.requests(), 2);
  // The job holds the picture's bytes, never the workspace name.
  const std::string request = responses[2].dump();
  EXPECT_EQ(request.find(reference.string()), std::string::npos) << request.substr(0, 600);
  EXPECT_NE(request.find("data:image/png;base64,"), std::string::npos) << request.substr(0, 600);
}

// Another program's daemon on the port the probe was given, which answers
// its health only once the probe has started the app (as one that took the
// port meanwhile does), is not taken for the app: the probe talks to the
// app by the port the app's own "listening on" line names.
TEST_F(RealApp, ADaemonOfAnotherProgramOnThePortGivenIsNotTakenForTheStartedApp) {
  httplib::Server other;
  std::atomic<int> health_asked{0};
  other.Get("/api/ipc/health", [&](const httplib::Request&, httplib::Response& res) {
    res.status = health_asked++ == 0 ? 503 : 200;
    res.set_content("{}", "application/json");
  });
  other.Post(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content("{}", "application/json");
  });
  std::thread serving;
  const int taken = zarvo::testing::serve_on_loopback(other, serving);
  zarvo::testing::TempEnv env;
  zarvo::AppStore store = zarvo::testing::initial_local_store();
  store.assistant_state.enabled = true;
  store.assistant_state.auto_start = true;
  store.assistant_state.port = 0;
  zarvo::testing::write_file(env.app_data() / "zarvo-state.json", zarvo::record_text(store));
  ChildOutput ran =
      run_probe({"invoke-real-ipc", "--start-app", "--port", std::to_string(taken), "--app-command",
                 default_app_command(sibling_of_probe()), "--channel", "app:get-version", "--output-dir", out()});
  other.stop();
  serving.join();
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out, "\"" ZARVO_VERSION "\"\n");
}

TEST_F(RealApp, AKeptAppStillAnswersAfterTheProbe) {
  ChildOutput ran = run_probe({"invoke-real-ipc", "--start-app", "--isolated-home", "--keep-app", "--channel",
                               "app:get-version", "--output-dir", out()});
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  pid_t pid = started_pid(ran.err);
  ASSERT_GT(pid, 0);
  EXPECT_NE(ran.err.find("running (--keep-app)"), std::string::npos) << ran.err;
  fs::path log;
  for (const auto& entry : fs::directory_iterator(out()))
    if (entry.path().filename().string().starts_with("real-app-")) log = entry.path() / "app.log";
  std::optional<uint16_t> port = daemon_port_from_log(log);
  ASSERT_TRUE(port);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(check_daemon_health({"127.0.0.1", *port})) << "the app outlived the probe";
  ::kill(-pid, SIGTERM);
  // A hang guard, not a measure.
  EXPECT_TRUE(ends_within(pid, 60s));
}

TEST_F(RealApp, AMissingTokenFileIsNamed) {
  fs::path wanted = runs.path() / "no-token";
  ChildOutput ran = run_probe({"invoke-real-ipc", "--start-app", "--isolated-home", "--token-file", wanted.string(),
                               "--channel", "app:get-version", "--output-dir", out()});
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_NE(ran.err.find("zarvo_runtime_probe failed: cannot read the Zarvo assistant daemon token from " +
                         wanted.string() + ": No such file or directory"),
            std::string::npos)
      << ran.err;
  pid_t pid = started_pid(ran.err);
  EXPECT_TRUE(pid == 0 || gone(pid));
}

TEST_F(RealApp, AWrongTokenIsRefusedAndNamesItsFile) {
  fs::path wrong = runs.path() / "wrong-token";
  testing::write_text(wrong, "not-the-token\n");
  ChildOutput ran = run_probe({"invoke-real-ipc", "--start-app", "--isolated-home", "--token-file", wrong.string(),
                               "--channel", "app:get-version", "--output-dir", out()});
  EXPECT_EQ(ran.exit_code, 1);
  EXPECT_NE(ran.err.find("zarvo_runtime_probe failed: Zarvo assistant daemon refused the probe's token; read from " +
                         wrong.string() + "\n"),
            std::string::npos)
      << ran.err;
  EXPECT_EQ(ran.err.find("not-the-token"), std::string::npos) << "the token itself is never printed";
}

TEST_F(RealApp, AnAppGoesWithAProbeKilledByNine) {
  int err_pipe[2];
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  std::string program = ZARVO_PROBE_PROGRAM, runs_dir = out();
  // An app that never opens its daemon keeps the probe waiting.
  // (A throwaway home, so the login shell reads no profile of this machine's user.)
  std::vector<std::string> args = {program,
                                   "invoke-real-ipc",
                                   "--start-app",
                                   "--isolated-home",
                                   "--port",
                                   "9",
                                   "--app-command",
                                   "exec sleep 30",
                                   "--timeout-seconds",
                                   "30",
                                   "--token-file",
                                   "/dev/null",
                                   "--channel",
                                   "app:get-version",
                                   "--output-dir",
                                   runs_dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t probe_pid = ::fork();
  if (probe_pid == 0) {
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::close(err_pipe[0]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  // However the test ends, the probe does not outlive it (a probe left
  // running would hold the test's output open until its own time-out).
  struct KillOnExit {
    pid_t pid;
    ~KillOnExit() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } probe_guard{probe_pid};
  std::string err;
  char buffer[512];
  // Generous: on a machine full of other tests the probe may take a while to
  // make its home and start the app.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (started_pid(err) == 0 || err.find('\n', err.find("pid=")) == std::string::npos) {
    pollfd p{err_pipe[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 200) < 0) break;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    ssize_t got = ::read(err_pipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    err.append(buffer, static_cast<size_t>(got));
  }
  pid_t app = started_pid(err);
  ASSERT_GT(app, 0) << err;
  EXPECT_FALSE(gone(app));
  ::kill(probe_pid, SIGKILL);
  int status = 0;
  ::waitpid(probe_pid, &status, 0);
  probe_guard.pid = 0;
  ::close(err_pipe[0]);
  // A hang guard, not a measure: a busy machine may take a while to end it.
  EXPECT_TRUE(ends_within(app, 30s)) << "the app outlived a probe killed with -9";
  if (!gone(app)) ::kill(app, SIGKILL);
}

}  // namespace
}  // namespace probe

namespace probe {
namespace {

TEST(ScriptedModel, AnswersInScriptOrderThenDoneAndRecordsEachRequest) {
  Result<std::unique_ptr<ScriptedModelServer>> model =
      ScriptedModelServer::start({ScriptedReply::cut(), ScriptedReply::failure(503, "busy")});
  ASSERT_TRUE(model) << model.error();
  EXPECT_TRUE((*model)->base_url().ends_with("/v1"));
  Result<std::vector<StreamAttempt>> first = check_stream_complete((*model)->base_url(), 1);
  EXPECT_FALSE((*first)[0].completed);
  Result<std::vector<StreamAttempt>> second = check_stream_complete((*model)->base_url(), 1);
  EXPECT_NE((*second)[0].response_text.find("busy"), std::string::npos);
  Result<std::vector<StreamAttempt>> third = check_stream_complete((*model)->base_url(), 1);
  EXPECT_TRUE((*third)[0].completed);
  EXPECT_NE((*third)[0].response_text.find("Done"), std::string::npos);
  std::vector<std::string> requests = (*model)->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].find("\"stream\":true"), std::string::npos);
  std::string plain = scripted_reply_bytes(ScriptedReply::answer("whole"), false);
  EXPECT_NE(plain.find(R"("message":{"content":"whole","role":"assistant"})"), std::string::npos) << plain;
}

// Every scenario against the real app: none fails, and each skip says why.
TEST(LiveScenarios, RunAllAgainstTheRealAppFailsNone) {
  testing::TempFolder tree;
  testing::make_source_layout(tree.path());
  ChildLimits limits;
  // A hang guard, not a measure: a run that ends shows it by its own
  // summary, however long a busy machine makes it.
  limits.time_limit = std::chrono::minutes(11);
  limits.working_dir = tree.path().string();
  Result<ChildOutput> ran = run_child(ZARVO_PROBE_PROGRAM, {"run-all", "--provider", "live"}, limits);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->exit_code, 0) << ran->err;
  Result<Json> summary = parse_json_text(ran->out);
  ASSERT_TRUE(summary) << ran->out;
  EXPECT_EQ(summary->at("failedCount"), 0);
  EXPECT_EQ(summary->at("scenarioCount"), 18);
  int skipped = 0;
  for (const Json& report : summary->at("reports")) {
    EXPECT_EQ(report.at("probeMode"), "live-app");
    EXPECT_EQ(report.at("workspaceKind"), "isolated-home");
    if (report.at("status") != "skipped") continue;
    ++skipped;
    // Only what the machine lacks skips: here the copied tree holds no MCP
    // test servers, so the MCP scenarios say so.
    EXPECT_TRUE(report.at("scenario").get<std::string>().starts_with("mcp-")) << report.at("scenario");
    ASSERT_FALSE(report.at("assertions").empty());
    const std::string why = report.at("assertions")[0].at("detail").get<std::string>();
    EXPECT_TRUE(why.find("MCP test servers") != std::string::npos || why.find("node") != std::string::npos)
        << report.at("scenario") << ": " << why;
  }
  EXPECT_EQ(summary->at("skippedCount"), skipped);
  for (const char* passing :
       {"smoke", "agent-basic-turn", "stream-retry", "stream-error-next-turn", "tool-call-contract",
        "cli-runtime-execute", "cli-runtime-verify", "skill-activation", "skill-no-false-positive", "team-single-task",
        "team-member-report", "team-completion-summary", "wander-loop", "wander-to-creation", "torvane-save-summary"})
    EXPECT_NE(ran->err.find(std::string("] ") + passing + " … passed in "), std::string::npos) << passing << ran->err;
  // The probe enables nothing through the app: the server it reaches is the
  // one the user's set-up holds.
  EXPECT_EQ(ran->out.find("审批只能由用户在应用窗口中处理"), std::string::npos) << ran->out;
  // Nor does it ask the daemon anything an outside caller is refused.
  testing::DaemonCalls calls = testing::daemon_calls_under(tree.path() / kOutputFolder);
  EXPECT_EQ(calls.runs, 18 - skipped);  // a skipped run starts no app
  EXPECT_TRUE(calls.unreadable.empty()) << Json(calls.unreadable).dump();
  EXPECT_TRUE(calls.refused.empty()) << Json(calls.refused).dump();
}

}  // namespace
}  // namespace probe
