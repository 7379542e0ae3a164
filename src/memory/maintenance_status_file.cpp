// The status file is written through the atomic writer, so a torn write
// never leaves half a status behind.
#include "memory/maintenance_status_file.h"

#include <system_error>

#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "json/json_parse.h"
#include "memory/memory_files.h"

namespace zarvo {

namespace {

constexpr const char* kStatusFile = "maintenance-status.json";

}  // namespace

Result<std::optional<Json>> read_maintenance_status(AppState& state) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  auto text = read_file_text(folder / kStatusFile);
  if (!text.ok()) return std::optional<Json>{};
  auto parsed = parse_bounded_json(text.value());
  if (!parsed.ok() || !parsed.value().is_object()) return std::optional<Json>{};
  return std::optional<Json>{std::move(parsed).value()};
}

Status write_maintenance_status(AppState& state, const Json& status) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  return save_json_file(folder / kStatusFile, status);
}

Status put_back_maintenance_status(AppState& state, const std::optional<Json>& before) {
  if (before) return write_maintenance_status(state, *before);
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  std::error_code ec;
  std::filesystem::remove(folder / kStatusFile, ec);
  if (ec) return Error{ec.message()};
  return {};
}

}  // namespace zarvo
