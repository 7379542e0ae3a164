// `zarvo --headless` driven as a child process: requests in, replies and
// events out, and a clean exit when the input ends.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "json/json_write.h"
#include "shell/request_nesting.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

extern char** environ;

namespace zarvo {
namespace {

using RunResult = testing::HeadlessRun;
using testing::finish_headless;
using testing::HeadlessChild;
using testing::replies_by_id;

HeadlessChild start_headless() { return testing::start_headless(ZARVO_PROGRAM); }
RunResult run_headless(const std::string& input) { return testing::run_headless(ZARVO_PROGRAM, input); }

TEST(HeadlessShell, AnswersEveryCallThenExitsCleanly) {
  testing::TempEnv env;
  std::string input =
      "{\"id\":1,\"cmd\":\"spaces_list\",\"args\":{}}\n"
      "{\"id\":2,\"cmd\":\"Spaces_list\"}\n"
      "{\"id\":3,\"cmd\":\"ipc_invoke\",\"args\":{}}\n"
      "{\"id\":4,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"no:such\"}}\n"
      "not json\n"
      "{\"id\":\"five\",\"cmd\":\"notifications_permission_state\"}\n";
  RunResult run = run_headless(input);
  EXPECT_EQ(run.exit_code, 0);
  auto replies = replies_by_id(run.out);
  ASSERT_EQ(replies.size(), 6u) << run.out;

  const Json& spaces = replies["1"];
  EXPECT_EQ(spaces["ok"], true) << spaces.dump();
  EXPECT_TRUE(spaces["value"]["spaces"].is_array());
  EXPECT_TRUE(spaces["value"]["activeSpaceId"].is_string());

  EXPECT_EQ(replies["2"], Json({{"id", 2}, {"ok", false}, {"error", "Command Spaces_list not found"}}));
  EXPECT_EQ(replies["3"]["error"],
            "invalid args `channel` for command `ipc_invoke`: command ipc_invoke missing required key channel");
  EXPECT_EQ(replies["4"]["error"], "Zarvo host does not recognize channel `no:such`.");
  EXPECT_EQ(replies["null"]["ok"], false);
  EXPECT_EQ(replies["\"five\""]["value"], Json({{"state", "granted"}}));
  // The run saved the store: the home's store held only the official
  // address, and start-up put its workspace folder in.
  Json saved = Json::parse(testing::read_file(env.app_data() / "zarvo-state.json"), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["settings"]["workspace_dir"], (env.home() / ".zarvo").string()) << saved.dump();
}

// Requests longer than one read of the input, split anywhere, lines with a
// carriage return, and a last line without its break are each answered.
TEST(HeadlessShell, LongSplitAndUnendedRequestLinesAreAnswered) {
  testing::TempEnv env;
  const std::string long_text(200000, 'x');
  std::string input =
      "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"no:such\",\"payload\":\"" + long_text + "\"}}\n";
  input += "\n{\"id\":2,\"cmd\":\"spaces_list\"}\r\n";
  input += "{\"id\":3,\"cmd\":\"spaces_list\"}";
  RunResult run = run_headless(input);
  EXPECT_EQ(run.exit_code, 0);
  auto replies = replies_by_id(run.out);
  ASSERT_EQ(replies.size(), 3u) << run.out.substr(0, 2000);
  EXPECT_EQ(replies["1"]["error"], "Zarvo host does not recognize channel `no:such`.");
  EXPECT_EQ(replies["2"]["ok"], true);
  EXPECT_EQ(replies["3"]["ok"], true);
  // Every reply and event is a line of its own.
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(Json::parse(line, nullptr, false).is_object()) << line.substr(0, 200);
}

// The settings round trip as a script would drive it: the save answers,
// announces itself as an event line, and the next read shows the normalised
// routes.
TEST(HeadlessShell, SettingsRoundTripWithEvents) {
  testing::TempEnv env;
  std::string input =
      "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":{}}}\n"
      "{\"id\":2,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"db:save-settings\","
      "\"payload\":{\"model_name\":\"  m1 \"}}}\n";
  RunResult first = run_headless(input);
  EXPECT_EQ(first.exit_code, 0);
  auto replies = replies_by_id(first.out);
  EXPECT_EQ(replies["1"]["ok"], true) << first.out;
  EXPECT_EQ(replies["1"]["value"], ZARVO_VERSION);
  EXPECT_EQ(replies["2"]["value"], (Json{{"success", true}})) << first.out;
  EXPECT_NE(first.out.find("{\"event\":\"settings:updated\""), std::string::npos) << first.out;

  RunResult second =
      run_headless("{\"id\":3,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"db:get-settings\",\"payload\":null}}\n");
  auto read = replies_by_id(second.out);
  ASSERT_EQ(read["3"]["ok"], true) << second.out;
  const Json& settings = read["3"]["value"];
  EXPECT_EQ(settings["model_name"], "m1");
  Json routes = Json::parse(settings["ai_model_routes_json"].get<std::string>());
  EXPECT_EQ(routes["chat"]["model"], "m1");
}

// A payload `levels` arrays deep inside an app:get-version call (the channel
// ignores it), so only the nesting decides the answer.
std::string version_call_nested(int id, int levels) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\"," +
         "\"payload\":" + std::string(levels, '[') + std::string(levels, ']') + "}}\n";
}

// The lines of an output that are replies (start-up's events left out).
long reply_line_count(const std::string& out) {
  long count = 0;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (out.compare(start, 9, "{\"event\":") != 0) ++count;
    start = end + 1;
  }
  return count;
}

// A line nested far deeper than any payload may be is refused before it is
// parsed; the process stays up and answers the calls after it. Up to the
// reader's budget a payload still reaches its channel.
TEST(HeadlessShell, DeepRequestsAreRefusedBeforeParsing) {
  testing::TempEnv env;
  const int payload_budget = kMaxRequestNesting - 2;
  std::string input = version_call_nested(1, 100000) + version_call_nested(2, payload_budget) +
                      version_call_nested(3, payload_budget + 1) +
                      "{\"id\":4,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\",\"payload\":\"" +
                      std::string(100000, '[') + "\"}}\n";
  RunResult run = run_headless(input);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  auto replies = replies_by_id(run.out);
  const Json refused = {{"id", nullptr}, {"ok", false}, {"error", "invalid request: nested deeper than 130 levels"}};
  EXPECT_EQ(replies["null"], refused) << run.out;
  EXPECT_EQ(reply_line_count(run.out), 4) << run.out;
  EXPECT_EQ(replies["2"]["value"], ZARVO_VERSION) << run.out;
  EXPECT_FALSE(replies.contains("3")) << run.out;
  EXPECT_EQ(replies["4"]["value"], ZARVO_VERSION) << run.out;
}

// A headless start loads no window library: the window layer is opened only
// when a window is built. Checked in the running process's own memory map,
// after it has answered a call.
TEST(HeadlessShell, StartsWithoutTheWindowLibraries) {
  testing::TempEnv env;
  HeadlessChild child = start_headless();
  ASSERT_NE(child.pid, 0);
  const std::string call = "{\"id\":1,\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\"}}\n";
  ASSERT_EQ(write(child.in, call.data(), call.size()), static_cast<ssize_t>(call.size()));
  // Start-up's events come first; the reply is the first line with an id.
  std::string reply;
  char c;
  while (reply.find("{\"id\":1,") == std::string::npos && read(child.out, &c, 1) == 1) {
    reply.push_back(c);
    if (c == '\n' && reply.rfind("{\"event\":", 0) == 0) reply.clear();
  }
  while (reply.back() != '\n' && read(child.out, &c, 1) == 1) reply.push_back(c);
  EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
  std::string maps = testing::read_file("/proc/" + std::to_string(child.pid) + "/maps");
  EXPECT_EQ(finish_headless(child).exit_code, 0);

  ASSERT_NE(maps.find("libsqlite3"), std::string::npos) << "the memory map was not read";
  for (const char* library : {"libgtk-3", "libwebkit2gtk", "libjavascriptcoregtk", "zarvo_window"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded in a headless run";
  // The sound libraries are opened by the first recording, not by a start.
  for (const char* library : {"libpulse", "libsndfile", "libFLAC", "libvorbis"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded before any recording";
}

// A window start whose module is missing ends like any window that cannot be
// built: exit code 101 and the reason on standard error.
TEST(HeadlessShell, WindowStartWithoutItsModuleFailsPlainly) {
  testing::TempEnv env;
  const std::filesystem::path lone = env.root() / "bin" / "zarvo";
  std::filesystem::create_directories(lone.parent_path());
  std::filesystem::copy_file(ZARVO_PROGRAM, lone);
  std::filesystem::permissions(lone, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  const std::filesystem::path err = env.root() / "err.txt";
  std::string command = "'" + lone.string() + "' < /dev/null > /dev/null 2> '" + err.string() + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_NE(testing::read_file(err).find("failed to build desktop app: cannot load the window module " +
                                         (lone.parent_path() / "zarvo_window.so").string()),
            std::string::npos)
      << testing::read_file(err);
}

// Input from a regular file, which cannot be watched for arrivals: its lines
// are read one job at a time, each answered, and its end ends the program.
TEST(HeadlessShell, InputFromARegularFileIsAnsweredToItsEnd) {
  testing::TempEnv env;
  const std::filesystem::path requests = env.root() / "requests.jsonl";
  {
    std::ofstream file(requests);
    for (int id = 1; id <= 3; ++id)
      file << "{\"id\":" << id << ",\"cmd\":\"ipc_invoke\",\"args\":{\"channel\":\"app:get-version\"}}\n";
    file << "{\"id\":4,\"cmd\":\"spaces_list\"}";
  }
  int out_pipe[2];
  ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, requests.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  char* argv[] = {const_cast<char*>(ZARVO_PROGRAM), const_cast<char*>("--headless"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, ZARVO_PROGRAM, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  std::string out;
  char buffer[65536];
  for (ssize_t n; (n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(out_pipe[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto replies = replies_by_id(out);
  ASSERT_EQ(replies.size(), 4u) << out;
  for (const char* id : {"1", "2", "3", "4"}) EXPECT_EQ(replies[id]["ok"], true) << replies[id];
}

TEST(HeadlessShell, EmptyInputExitsAtOnce) {
  testing::TempEnv env;
  RunResult run = run_headless("");
  EXPECT_EQ(run.exit_code, 0);
  // Nothing but the events the setup hook sends before serving: the index
  // status, and the signed-out sign-in state with its (empty) account data;
  // and, when the start-up index run of the empty workspace ends before the
  // exit, its catalog update and change.
  std::map<std::string, Json> events;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    Json event = Json::parse(line, nullptr, false);
    ASSERT_TRUE(event.is_object()) << line;
    const std::string name = event.value("event", "");
    // The index run's updates may come more than once; every other event once.
    if (name == "knowledge:catalog-updated" || name == "knowledge:changed") continue;
    EXPECT_TRUE(events.emplace(name, event["payload"]).second) << line;
  }
  events.erase("knowledge:catalog-updated");
  events.erase("knowledge:changed");
  ASSERT_EQ(events.size(), 3u) << run.out;
  EXPECT_EQ(json_compact_text(events["indexing:status"]),
            "{\"activeItems\":[],\"isIndexing\":false,\"processedCount\":0,\"queuedItems\":[],"
            "\"totalQueueLength\":0,\"totalStats\":{\"documents\":0,\"vectors\":0}}");
  EXPECT_EQ(events["auth:state-changed"]["status"], "anonymous");
  EXPECT_EQ(events["auth:state-changed"]["session"], nullptr);
  EXPECT_EQ(events["auth:data-changed"]["models"], Json::array());
}

}  // namespace
}  // namespace zarvo
