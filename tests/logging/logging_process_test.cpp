// Logging as a whole, in real child processes: the logger is process-wide
// and published once, and a crash must be seen from outside the process that
// crashed. Each child is this test program re-run with one role.
#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "diagnostics/diagnostics_metrics.h"
#include "events/approval_registry.h"
#include "logging/logger.h"
#include "logging/logging_init.h"
#include "logging/logs_channels.h"
#include "logging/report_store.h"
#include "logging/runtime_receipt.h"
#include "support/temp_env.h"

extern char** environ;

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const std::string kBearer = "Bearer abcDEF123.tok";
const std::string kDataUrl = "data:image/png;base64," + std::string(200, 'A');
const std::string kBase64Run = std::string(3000, 'Z');

std::unique_ptr<AppState> test_state(Json settings) {
  auto state = std::make_unique<AppState>();
  AppStore store = app_store_default();
  store.settings = std::move(settings);
  state->store = std::make_shared<StoreCell>(kStoreLockBroken, std::move(store));
  state->diagnostics = make_diagnostics_metrics();
  state->approval_runtime = make_approval_runtime();
  return state;
}

Json child_settings() {
  Json settings = Json::object();
  if (const char* endpoint = std::getenv("ZARVO_TEST_ENDPOINT")) settings["diagnostics_report_endpoint"] = endpoint;
  return settings;
}

void flush_logger() {
  if (auto logger = current_logger()) logger->sender.queue()->wait_idle(std::chrono::seconds(20));
}

// The child side: does its role and ends the process.
TEST(LoggingChild, Role) {
  const char* role_env = std::getenv("ZARVO_TEST_CHILD_ROLE");
  if (!role_env) GTEST_SKIP() << "only run as a child process";
  std::string role = role_env;
  fs::path data = std::getenv("ZARVO_TEST_CHILD_DIR");
  Json settings = child_settings();
  auto logger = init_logging(data, settings);
  if (!logger.ok()) std::_Exit(90);
  auto state = test_state(settings);
  auto out = [&](const std::string& name, const Json& value) { testing::write_file(data / name, json_pretty_text(value)); };

  if (role == "redact") {
    std::string secret_text = "Authorization: " + kBearer + " img " + kDataUrl + " run " + kBase64Run +
                              " file /home/alice/notes.txt";
    log_event(LogSource::kHost, LogLevel::kInfo, "test", "test.redact", secret_text, Json{{"path", "/home/alice/x"}});
    (void)logs_append_renderer_channel(*state, Json{{"message", "renderer " + kBearer}, {"level", "WARN"}});
    flush_logger();
    out("recent.json", recent_log_lines_json(10));
    mark_clean_exit();
  } else if (role == "crash") {
    log_event(LogSource::kHost, LogLevel::kInfo, "test", "test.before", "about to fail");
    flush_logger();
    // An exception escaping a thread's function ends in std::terminate.
    std::thread([] { throw std::runtime_error("index out of range"); }).join();
  } else if (role == "segv") {
    std::raise(SIGSEGV);
  } else if (role == "die") {
    std::_Exit(0);  // no clean mark
  } else if (role == "check") {
    auto found = check_pending_diagnostic_reports(*state);
    out("check.json", found.ok() ? (*found ? diagnostic_report_record_to_value(**found) : Json("none"))
                                 : Json{{"error", found.error()}});
    mark_clean_exit();
  } else if (role == "bundle") {
    log_event(LogSource::kHost, LogLevel::kInfo, "test", "test.bundle", "upload " + kBearer + " /home/bob/a");
    flush_logger();
    out("export.json", logs_export_bundle_channel(*state, Json{{"includeAdvancedContext", true}}).value_or(Json("failed")));
    auto exported = logs_export_bundle_channel(*state, Json::object());
    out("export-plain.json", exported.value_or(Json("failed")));
    if (exported.ok()) {
      auto uploaded = logs_upload_report_channel(*state, Json{{"reportId", (*exported)["reportId"]}});
      out("upload.json", uploaded.ok() ? *uploaded : Json{{"error", uploaded.error()}});
    }
    mark_clean_exit();
  }
  std::_Exit(0);
}

struct ChildExit {
  bool exited = false;
  int code = -1;
  int signal = 0;
};

ChildExit run_child(const std::string& role, const fs::path& data, const std::string& endpoint = "") {
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  env_texts.push_back("ZARVO_TEST_CHILD_ROLE=" + role);
  env_texts.push_back("ZARVO_TEST_CHILD_DIR=" + data.string());
  if (!endpoint.empty()) env_texts.push_back("ZARVO_TEST_ENDPOINT=" + endpoint);
  std::vector<char*> envp;
  for (auto& t : env_texts) envp.push_back(t.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=LoggingChild.Role";
  std::string quiet = "--gtest_brief=1";
  char* argv[] = {self.data(), filter.data(), quiet.data(), nullptr};
  pid_t pid = 0;
  ChildExit result;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

std::vector<Json> read_lines(const fs::path& path) {
  std::vector<Json> out;
  std::string text = testing::read_file(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    out.push_back(Json::parse(text.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

void expect_redacted(const std::string& text) {
  EXPECT_EQ(text.find("abcDEF123"), std::string::npos) << text.substr(0, 400);
  EXPECT_EQ(text.find(std::string(200, 'A')), std::string::npos);
  EXPECT_EQ(text.find(std::string(2048, 'Z')), std::string::npos);
  EXPECT_EQ(text.find("alice"), std::string::npos);
}

TEST(LoggingProcess, RecordsReachFileAndRecentLinesRedacted) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  ChildExit child = run_child("redact", data);
  ASSERT_TRUE(child.exited && child.code == 0) << child.code << " " << child.signal;

  auto host = read_lines(data / "logs" / "current" / "host.ndjson");
  ASSERT_EQ(host.size(), 1u);
  std::string message = host[0]["message"];
  expect_redacted(host[0].dump());
  EXPECT_NE(message.find("Bearer [REDACTED]"), std::string::npos);
  EXPECT_NE(message.find("data:image/png;base64,<redacted encodedChars=200 approxBytes=150>"), std::string::npos);
  EXPECT_NE(message.find("<redacted base64 encodedChars=3000 approxBytes=2250>"), std::string::npos);
  EXPECT_NE(message.find("~/<redacted-path>/notes.txt"), std::string::npos);
  EXPECT_EQ(host[0]["fields"]["path"], "~/<redacted-path>/x");
  EXPECT_EQ(host[0]["build"]["gitCommit"], nullptr);

  auto renderer = read_lines(data / "logs" / "current" / "renderer.ndjson");
  ASSERT_EQ(renderer.size(), 1u);
  EXPECT_EQ(renderer[0]["level"], "warn");
  EXPECT_EQ(renderer[0]["message"], "renderer Bearer [REDACTED]");

  Json recent = Json::parse(testing::read_file(data / "recent.json"));
  ASSERT_EQ(recent["lines"].size(), 2u);
  expect_redacted(recent.dump());
  std::string newest = recent["lines"][0];
  EXPECT_NE(newest.find("| [plugin.bridge][renderer.log] renderer Bearer [REDACTED]"), std::string::npos);
  std::string older = recent["lines"][1];
  EXPECT_EQ(older.rfind("Authorization: Bearer [REDACTED] img data:image/png;base64,<redacted", 0), 0u) << older;
  EXPECT_FALSE(read_runtime_state(data)->unclean_shutdown);
}

TEST(LoggingProcess, CrashLeavesCrashLineAndPanicReportButNoRecovery) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  ChildExit child = run_child("crash", data);
  EXPECT_EQ(child.signal, SIGABRT);

  auto crash = read_lines(data / "logs" / "current" / "crash.ndjson");
  ASSERT_EQ(crash.size(), 1u);
  EXPECT_EQ(crash[0]["level"], "error");
  EXPECT_EQ(crash[0]["source"], "crash");
  EXPECT_EQ(crash[0]["event"], "panic");
  EXPECT_EQ(crash[0]["message"], "index out of range");
  EXPECT_EQ(crash[0]["retryable"], false);
  EXPECT_FALSE(crash[0]["fields"]["backtrace"].get<std::string>().empty());

  auto pending = list_diagnostic_reports(data, "pending");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].trigger, "panic");
  EXPECT_EQ(pending[0].last_error, "index out of range");
  EXPECT_FALSE(pending[0].bundle_file_name);
  EXPECT_FALSE(read_runtime_state(data)->unclean_shutdown);

  ASSERT_EQ(run_child("check", data).code, 0);
  EXPECT_EQ(Json::parse(testing::read_file(data / "check.json")), "none");
  EXPECT_EQ(list_diagnostic_reports(data, "pending").size(), 1u);
}

TEST(LoggingProcess, FatalSignalIsRecordedWithSignalSafeWrites) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  ChildExit child = run_child("segv", data);
  EXPECT_EQ(child.signal, SIGSEGV);
  auto crash = read_lines(data / "logs" / "current" / "crash.ndjson");
  ASSERT_EQ(crash.size(), 1u);
  EXPECT_EQ(crash[0]["message"], "fatal signal SIGSEGV (11)");
  EXPECT_EQ(crash[0]["build"]["platform"], "linux");
  auto pending = list_diagnostic_reports(data, "pending");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].summary, "panic at unknown:0: fatal signal SIGSEGV (11)");
  EXPECT_EQ(pending[0].metadata, (Json{{"location", "unknown:0"}, {"panic", true}}));
  EXPECT_FALSE(read_runtime_state(data)->unclean_shutdown);
}

TEST(LoggingProcess, KilledRunIsReportedOnceAtNextStart) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  ASSERT_EQ(run_child("die", data).code, 0);
  EXPECT_TRUE(read_runtime_state(data)->unclean_shutdown);

  ASSERT_EQ(run_child("check", data).code, 0);
  Json report = Json::parse(testing::read_file(data / "check.json"));
  ASSERT_TRUE(report.is_object()) << report.dump();
  EXPECT_EQ(report["trigger"], "startup_recovery");
  EXPECT_EQ(report["summary"], "Detected previous unclean shutdown");
  EXPECT_EQ(report["metadata"]["reason"], "previous_unclean_shutdown");
  EXPECT_TRUE(report.contains("bundleFileName"));

  ASSERT_EQ(run_child("check", data).code, 0);
  EXPECT_EQ(Json::parse(testing::read_file(data / "check.json")), "none");
  EXPECT_EQ(list_diagnostic_reports(data, "pending").size(), 1u);
}

std::vector<std::string> zip_entry_names(const fs::path& path, bool& all_deflate) {
  std::vector<std::string> names;
  all_deflate = true;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    names.push_back(st.name);
    all_deflate = all_deflate && st.comp_method == ZIP_CM_DEFLATE;
  }
  zip_close(archive);
  return names;
}

std::string zip_entry_text(const fs::path& path, const char* name) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return "";
  zip_stat_t st;
  std::string text;
  if (zip_stat(archive, name, 0, &st) == 0) {
    zip_file_t* f = zip_fopen(archive, name, 0);
    text.resize(st.size);
    zip_fread(f, text.data(), st.size);
    zip_fclose(f);
  }
  zip_close(archive);
  return text;
}

TEST(LoggingProcess, BundleIsAZipAndUploadMovesTheReport) {
  testing::TempEnv env;
  fs::path data = env.app_data();

  httplib::Server server;
  std::string metadata_part, bundle_name, bundle_type;
  size_t bundle_size = 0;
  server.Post("/reports", [&](const httplib::Request& req, httplib::Response& res) {
    metadata_part = req.get_file_value("metadata").content;
    auto bundle = req.get_file_value("bundle");
    bundle_name = bundle.filename;
    bundle_type = bundle.content_type;
    bundle_size = bundle.content.size();
    res.status = 201;
    res.set_content(R"({"reportId":"srv-1","receivedAt":"now","retentionDays":30,"dedupeKey":"dk-7","extra":1})",
                    "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  server.set_idle_interval(0, 50000);  // stop() is seen within 50 ms
  std::thread listener([&] { server.listen_after_bind(); });

  ChildExit child = run_child("bundle", data, "http://127.0.0.1:" + std::to_string(port) + "/reports");
  server.stop();
  listener.join();
  ASSERT_TRUE(child.exited && child.code == 0) << child.signal;

  Json advanced = Json::parse(testing::read_file(data / "export.json"));
  ASSERT_TRUE(advanced.is_object()) << advanced.dump();
  bool deflate = false;
  EXPECT_EQ(zip_entry_names(advanced["path"].get<std::string>(), deflate),
            (std::vector<std::string>{"report.json", "host.ndjson", "renderer.ndjson", "runtime-summary.json",
                                      "advanced-context.json", "redaction-manifest.json"}));
  EXPECT_TRUE(deflate);

  Json plain = Json::parse(testing::read_file(data / "export-plain.json"));
  fs::path zip_path = plain["path"].get<std::string>();
  EXPECT_EQ(zip_entry_names(zip_path, deflate),
            (std::vector<std::string>{"report.json", "host.ndjson", "renderer.ndjson", "runtime-summary.json",
                                      "redaction-manifest.json"}));
  EXPECT_EQ(Json::parse(zip_entry_text(zip_path, "redaction-manifest.json")),
            Json::parse(R"({"version":1,"policies":["authorization_removed","api_key_removed","cookie_removed",
                           "path_redacted","raw_body_truncated"]})"));
  std::string host = zip_entry_text(zip_path, "host.ndjson");
  EXPECT_NE(host.find("test.bundle"), std::string::npos);
  EXPECT_EQ(host.find("abcDEF123"), std::string::npos);
  EXPECT_EQ(host.find("/home/bob"), std::string::npos);
  Json report = Json::parse(zip_entry_text(zip_path, "report.json"));
  EXPECT_EQ(report["report"]["trigger"], "manual-export");
  EXPECT_EQ(report["targetUploadBytes"], 2097152);
  EXPECT_TRUE(Json::parse(zip_entry_text(zip_path, "runtime-summary.json")).contains("phase0"));

  Json upload = Json::parse(testing::read_file(data / "upload.json"));
  ASSERT_EQ(upload["success"], true) << upload.dump();
  EXPECT_EQ(upload["report"]["status"], "uploaded");
  EXPECT_EQ(upload["report"]["dedupeKey"], "dk-7");
  EXPECT_EQ(upload["response"]["retentionDays"], 30);
  std::string id = plain["reportId"];
  EXPECT_EQ(load_diagnostic_report(data, "uploaded", id)->status, "uploaded");
  EXPECT_FALSE(load_diagnostic_report(data, "pending", id).ok());
  EXPECT_EQ(bundle_name, id + ".zip");
  EXPECT_EQ(bundle_type, "application/zip");
  EXPECT_EQ(bundle_size, fs::file_size(zip_path));
  Json meta = Json::parse(metadata_part);
  EXPECT_EQ(meta["reportId"], id);
  EXPECT_EQ(meta["app"], "Zarvo");
  EXPECT_EQ(meta["platform"], "linux");
  EXPECT_EQ(metadata_part.find(' '), std::string::npos) << "compact";
}

TEST(LoggingProcess, ChannelsBeforeLoggingStarts) {
  // This process never starts logging.
  auto state = test_state(Json::object());
  EXPECT_EQ(*logs_get_status_channel(*state, Json()), (Json{{"enabled", false}}));
  EXPECT_EQ(*logs_get_recent_channel(*state, Json()), (Json{{"lines", Json::array()}}));
  EXPECT_EQ(logs_list_pending_reports_channel(*state, Json()).error(), "Logging runtime unavailable");
  EXPECT_EQ(logs_upload_report_channel(*state, Json{{"reportId", " "}}).error(), "reportId is required");
  EXPECT_EQ(logs_dismiss_report_channel(*state, Json::object()).error(), "reportId is required");
  EXPECT_EQ(*logs_append_renderer_channel(*state, Json::object()), (Json{{"success", true}}));
  EXPECT_EQ(logs_create_feedback_report_channel(*state, Json{{"content", " x "}}).error(), "请填写问题描述");
  struct Case {
    Json limit;
    size_t n;
  } cases[] = {{0, 1}, {500, 200}, {-3, 1}, {2.5, 50}, {"7", 50}, {nullptr, 50}, {120, 120}};
  for (const auto& c : cases) EXPECT_EQ(recent_lines_limit_of(Json{{"limit", c.limit}}), c.n) << c.limit.dump();
  state->store->mark_broken();
  EXPECT_EQ(logs_get_status_channel(*state, Json()).error(), "状态锁已损坏");
}

}  // namespace
}  // namespace zarvo
