// Logging start-up.
#include "logging/logging_init.h"

#include "logging/crash_hook.h"
#include "logging/report_store.h"
#include "logging/runtime_receipt.h"

namespace zarvo {

Result<std::shared_ptr<LoggerState>> init_logging(const std::filesystem::path& data_dir, const Json& settings) {
  ZARVO_TRY_STATUS(ensure_diagnostic_report_dirs(data_dir));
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
