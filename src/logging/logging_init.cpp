// Logging start-up.
#include "logging/logging_init.h"

#include "core/paths.h"
#include "logging/crash_hook.h"
#include "logging/redaction_registry.h"
#include "logging/report_store.h"
#include "logging/runtime_receipt.h"

namespace zarvo {

namespace {

// The folders whose paths name the user, wherever they lie: the home folder
// (as given and as resolved) and the folder that holds the data folder.
void register_user_folders(const std::filesystem::path& data_dir) {
  std::filesystem::path home = home_dir();
  register_private_folder(home);
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::canonical(home, ec);
  if (!ec) register_private_folder(resolved);
  register_private_folder(data_dir.parent_path());
}

// Folders made by earlier versions were open to every local user; the files
// in them are unreachable once their folders are the user's alone.
void restrict_log_and_report_dirs(const std::filesystem::path& data_dir) {
  for (const auto& dir :
       {data_dir / "logs", data_dir / "logs" / "current", log_archive_dir(data_dir), diagnostic_reports_dir(data_dir)})
    restrict_dir_to_owner(dir);
  for (const char* name : {"pending", "uploaded", "failed", "export"})
    restrict_dir_to_owner(diagnostic_reports_dir(data_dir) / name);
}

}  // namespace

Result<std::shared_ptr<LoggerState>> init_logging(const std::filesystem::path& data_dir, const Json& settings) {
  register_user_folders(data_dir);
  register_secrets_in(settings);
  ZARVO_TRY_STATUS(ensure_diagnostic_report_dirs(data_dir));
  restrict_log_and_report_dirs(data_dir);
  LogSettings log_settings = read_log_settings(settings);
  BuildInfo build = current_build_info();
  ZARVO_TRY_ASSIGN(bool previous_unclean, begin_runtime_state(data_dir));
  LogWriterHandle writer = spawn_log_writer(data_dir, log_settings);
  auto [recent, limit] = new_recent_log_lines(log_settings.recent_preview_limit);
  (void)limit;
  auto state = std::make_shared<LoggerState>();
  state->sender = writer.sender;
  state->writer_thread = writer.thread;
  state->writer_thread->detach();
  state->data_dir = data_dir;
  state->build = clone_build_info(build);
  state->settings = log_settings;
  state->recent_lines = recent;
  state->previous_unclean_shutdown = previous_unclean;
  publish_logger(state);
  install_crash_hook(data_dir, build);
  return state;
}

}  // namespace zarvo
