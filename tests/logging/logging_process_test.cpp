// Logging as a whole, in real child processes: the logger is process-wide
// and published once, and a crash must be seen from outside the process that
// crashed. Each child is the program logging_child running one role.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <zip.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "commands/system/logs_channels.h"
#include "diagnostics/logs_channels.h"
#include "logging/logger.h"
#include "logging/logging_init.h"
#include "logging/report_store.h"
#include "logging/runtime_receipt.h"
#include "logging_child.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

extern char** environ;

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::kBearer;

struct ChildExit {
  bool exited = false;
  int code = -1;
  int signal = 0;
};

fs::path child_stderr_path(const fs::path& data, const std::string& role) {
  return data.parent_path() / (role + "-stderr.txt");
}

ChildExit run_child(const std::string& role, const fs::path& data, const std::string& endpoint = "") {
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  env_texts.push_back(std::string(testing::kChildRoleVariable) + "=" + role);
  env_texts.push_back(std::string(testing::kChildDirVariable) + "=" + data.string());
  if (!endpoint.empty()) env_texts.push_back(std::string(testing::kChildEndpointVariable) + "=" + endpoint);
  std::vector<char*> envp;
  for (auto& t : env_texts) envp.push_back(t.data());
  envp.push_back(nullptr);
  // The child's standard error is kept beside the data folder.
  fs::create_directories(data.parent_path());
  std::string err_path = child_stderr_path(data, role).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = ZARVO_LOGGING_CHILD;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ChildExit result;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// The permission bits of a file or folder; -1 when it is missing.
int mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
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
  // The handler walks the stack with the unwinder the start loaded without
  // walking one.
  EXPECT_NE(crash[0]["fields"]["backtrace"].get<std::string>().find("#1 0x"), std::string::npos);
  EXPECT_EQ(crash[0]["build"]["platform"], "linux");
  auto pending = list_diagnostic_reports(data, "pending");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].summary, "panic at unknown:0: fatal signal SIGSEGV (11)");
  EXPECT_EQ(pending[0].metadata, (Json{{"location", "unknown:0"}, {"panic", true}}));
  EXPECT_FALSE(read_runtime_state(data)->unclean_shutdown);
  // The signal path writes with its own calls; they are as private as the rest.
  EXPECT_EQ(mode_of(data / "logs" / "current" / "crash.ndjson"), 0600);
  EXPECT_EQ(mode_of(diagnostic_report_path(diagnostic_reports_dir(data) / "pending", pending[0].id)), 0600);
  EXPECT_EQ(mode_of(runtime_state_path(data)), 0600);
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

std::string zip_entry_text(const fs::path& path, const char* name);

// A failed model call and the page both hand the logger credentials: the key
// in use (held in the settings), an "sk-" key quoted back by the service, and
// camelCase credential members; and a path under a home folder outside /home.
// None reaches the log files, standard error or an exported bundle.
TEST(LoggingProcess, HeldCredentialsAndHomeNeverReachLogsOrBundles) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  ChildExit child = run_child("secrets", data);
  ASSERT_TRUE(child.exited && child.code == 0) << child.code << " " << child.signal;

  Json exported = Json::parse(testing::read_file(data / "export.json"));
  ASSERT_TRUE(exported.is_object()) << exported.dump();
  fs::path zip_path = exported["path"].get<std::string>();
  struct Place {
    std::string name, text;
  } places[] = {
      {"host.ndjson", testing::read_file(data / "logs" / "current" / "host.ndjson")},
      {"renderer.ndjson", testing::read_file(data / "logs" / "current" / "renderer.ndjson")},
      {"standard error", testing::read_file(child_stderr_path(data, "secrets"))},
      {"bundle host.ndjson", zip_entry_text(zip_path, "host.ndjson")},
      {"bundle renderer.ndjson", zip_entry_text(zip_path, "renderer.ndjson")},
      {"bundle report.json", zip_entry_text(zip_path, "report.json")},
      {"bundle runtime-summary.json", zip_entry_text(zip_path, "runtime-summary.json")},
  };
  const std::string home = env.home().string();
  for (const auto& place : places) {
    EXPECT_FALSE(place.text.empty()) << place.name;
    for (const std::string& secret :
         {testing::kSkKey, testing::kSourceKey, std::string("page-held-key-5be2"), std::string("tok-7f2a9c"), home})
      EXPECT_EQ(place.text.find(secret), std::string::npos) << place.name << " shows " << secret << ":\n" << place.text;
  }
  EXPECT_NE(places[2].text.find("Incorrect API key provided: [REDACTED]"), std::string::npos) << places[2].text;
  auto renderer = read_lines(data / "logs" / "current" / "renderer.ndjson");
  ASSERT_EQ(renderer.size(), 1u);
  EXPECT_EQ(renderer[0]["message"], "saving at ~/<redacted-path>/secret.txt");
  EXPECT_EQ(renderer[0]["fields"]["apiKey"], "[REDACTED]");
  EXPECT_EQ(renderer[0]["fields"]["source"]["accessToken"], "[REDACTED]");
}

// Logs, reports, the receipt and bundles hold the user's chats and paths:
// their folders are the user's alone (0700), and so are the files (0600).
TEST(LoggingProcess, LogAndReportFilesArePrivate) {
  testing::TempEnv env;
  fs::path data = env.app_data();
  // Folders left open by an earlier version are closed at the next start.
  fs::create_directories(data / "logs" / "current");
  fs::permissions(data / "logs", fs::perms(0755));
  ChildExit child = run_child("secrets", data);
  ASSERT_TRUE(child.exited && child.code == 0) << child.code << " " << child.signal;
  Json exported = Json::parse(testing::read_file(data / "export.json"));
  ASSERT_TRUE(exported.is_object()) << exported.dump();

  for (const fs::path& dir :
       {data / "logs", data / "logs" / "current", data / "logs" / "archive", diagnostic_reports_dir(data),
        diagnostic_reports_dir(data) / "pending", diagnostic_reports_dir(data) / "uploaded",
        diagnostic_reports_dir(data) / "failed", diagnostic_export_dir(data)})
    EXPECT_EQ(mode_of(dir), 0700) << dir;
  auto pending = list_diagnostic_reports(data, "pending");
  ASSERT_EQ(pending.size(), 1u);
  for (const fs::path& file :
       {data / "logs" / "current" / "host.ndjson", data / "logs" / "current" / "renderer.ndjson",
        runtime_state_path(data), diagnostic_report_path(diagnostic_reports_dir(data) / "pending", pending[0].id),
        fs::path(exported["path"].get<std::string>())})
    EXPECT_EQ(mode_of(file), 0600) << file;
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
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  EXPECT_EQ(*logs_get_status(*state, Json()), (Json{{"enabled", false}}));
  EXPECT_EQ(*logs_get_recent(*state, Json()), (Json{{"lines", Json::array()}}));
  EXPECT_EQ(logs_list_pending_reports(*state, Json()).error(), "Logging runtime unavailable");
  EXPECT_EQ(logs_upload_report(*state, Json{{"reportId", " "}}).error(), "reportId is required");
  EXPECT_EQ(logs_dismiss_report(*state, Json::object()).error(), "reportId is required");
  EXPECT_EQ(*logs_append_renderer(*state, Json::object()), (Json{{"success", true}}));
  EXPECT_EQ(logs_create_feedback_report(*state, Json{{"content", " x "}}).error(), "请填写问题描述");
  struct Case {
    Json limit;
    size_t n;
  } cases[] = {{0, 1}, {500, 200}, {-3, 1}, {2.5, 50}, {"7", 50}, {nullptr, 50}, {120, 120}};
  for (const auto& c : cases) EXPECT_EQ(recent_lines_limit_of(Json{{"limit", c.limit}}), c.n) << c.limit.dump();
  state->store->mark_broken();
  EXPECT_EQ(logs_get_status(*state, Json()).error(), "状态锁已损坏");
}

}  // namespace
}  // namespace zarvo
