// The boot receipt.
#include "logging/runtime_receipt.h"

#include <algorithm>

#include "helpers/time_ids.h"
#include "logging/file_io.h"
#include "logging/report_store.h"

namespace zarvo {

namespace fs = std::filesystem;

fs::path runtime_state_path(const fs::path& data_dir) {
  return diagnostic_reports_dir(data_dir) / "runtime-state.json";
}

std::optional<RuntimeStateReceipt> read_runtime_state(const fs::path& data_dir) {
  auto text = read_file_bytes(runtime_state_path(data_dir));
  if (!text.ok()) return std::nullopt;
  auto receipt = read_record_text<RuntimeStateReceipt>(*text);
  if (!receipt.ok()) return std::nullopt;
  return std::move(receipt).value();
}

namespace {

// The boot id names the moment the receipt was made: the same reading of the
// clock as its start time (0 for a clock before 1970).
RuntimeStateReceipt new_receipt() {
  std::string now = std::to_string(std::max<int64_t>(now_millis(), 0));
  RuntimeStateReceipt receipt;
  receipt.boot_id = "boot-" + now;
  receipt.started_at = now;
  return receipt;
}

}  // namespace

Result<bool> begin_runtime_state(const fs::path& data_dir) {
  ZARVO_TRY_STATUS(ensure_diagnostic_report_dirs(data_dir));
  auto previous = read_runtime_state(data_dir);
  bool unclean = previous && previous->unclean_shutdown;
  RuntimeStateReceipt receipt = new_receipt();
  receipt.unclean_shutdown = true;
  ZARVO_TRY_STATUS(write_file_replacing(runtime_state_path(data_dir), record_text(receipt)));
  return unclean;
}

Status mark_clean_shutdown(const fs::path& data_dir) {
  ZARVO_TRY_STATUS(ensure_diagnostic_report_dirs(data_dir));
  RuntimeStateReceipt receipt = read_runtime_state(data_dir).value_or(new_receipt());
  receipt.unclean_shutdown = false;
  return write_file_replacing(runtime_state_path(data_dir), record_text(receipt));
}

}  // namespace zarvo
