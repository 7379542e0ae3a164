// The child program of the logging process tests: logging is process-wide
// and published once, and a crash must be seen from outside the process that
// crashed, so each case runs one role here in a process of its own.
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/diagnostics_metrics.h"
#include "diagnostics/logs_channels.h"
#include "events/approval_registry.h"
#include "http_utils/http_log.h"
#include "logging/logger.h"
#include "logging/logging_init.h"
#include "logging/report_store.h"
#include "logging/runtime_receipt.h"
#include "logging_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::unique_ptr<AppState> child_state(Json settings) {
  auto state = std::make_unique<AppState>();
  AppStore store = app_store_default();
  store.settings = std::move(settings);
  state->store = std::make_shared<StoreCell>(kStoreLockBroken, std::move(store));
  state->diagnostics = make_diagnostics_metrics();
  state->approval_runtime = make_approval_runtime();
  return state;
}

// Settings as a user with a custom model source has them.
Json child_settings() {
  Json settings = Json::object();
  if (const char* endpoint = std::getenv(kChildEndpointVariable)) settings["diagnostics_report_endpoint"] = endpoint;
  settings["ai_sources_json"] = json_compact_text(
      Json::array({Json{{"id", "custom"}, {"baseURL", "https://models.test/v1"}, {"apiKey", kSourceKey}}}));
  return settings;
}

void flush_logger() {
  if (auto logger = current_logger()) logger->sender.queue()->wait_idle(std::chrono::seconds(20));
}

int run_role(const std::string& role, const fs::path& data) {
  Json settings = child_settings();
  auto logger = init_logging(data, settings);
  if (!logger.ok()) return 90;
  auto state = child_state(settings);
  auto out = [&](const std::string& name, const Json& value) { write_file(data / name, json_pretty_text(value)); };
  const std::string home = std::getenv("HOME");

  if (role == "redact") {
    std::string secret_text =
        "Authorization: " + kBearer + " img " + kDataUrl + " run " + kBase64Run + " file /home/alice/notes.txt";
    log_event(LogSource::kHost, LogLevel::kInfo, "test", "test.redact", secret_text, Json{{"path", "/home/alice/x"}});
    (void)logs_append_renderer(*state, Json{{"message", "renderer " + kBearer}, {"level", "WARN"}});
    flush_logger();
    out("recent.json", recent_log_lines_json(10));
    mark_clean_exit();
  } else if (role == "secrets") {
    // What reaches the logs from a failed model call and from the page.
    http_log_line("[http] 401 body: {\"error\":{\"message\":\"Incorrect API key provided: " + kSkKey +
                  "\"}} key in use " + kSourceKey);
    (void)logs_append_renderer(*state,
                               Json{{"message", "saving at " + home + "/secret.txt"},
                                    {"fields",
                                     {{"apiKey", "page-held-key-5be2"}, {"source", {{"accessToken", "tok-7f2a9c"}}}}}});
    flush_logger();
    out("export.json", logs_export_bundle(*state, Json::object()).value_or(Json("failed")));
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
    out("export.json", logs_export_bundle(*state, Json{{"includeAdvancedContext", true}}).value_or(Json("failed")));
    auto exported = logs_export_bundle(*state, Json::object());
    out("export-plain.json", exported.value_or(Json("failed")));
    if (exported.ok()) {
      auto uploaded = logs_upload_report(*state, Json{{"reportId", (*exported)["reportId"]}});
      out("upload.json", uploaded.ok() ? *uploaded : Json{{"error", uploaded.error()}});
    }
    mark_clean_exit();
  } else {
    return 91;
  }
  return 0;
}

}  // namespace
}  // namespace zarvo

int main() {
  const char* role = std::getenv(zarvo::testing::kChildRoleVariable);
  const char* dir = std::getenv(zarvo::testing::kChildDirVariable);
  if (!role || !dir) return 92;
  // Logging's writer thread is detached and never joined: leave without
  // running destructors, as the program does.
  std::_Exit(zarvo::run_role(role, dir));
}
