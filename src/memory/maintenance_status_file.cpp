// The status file is written through the atomic writer, so a torn write
// never leaves half a status behind.
#include "memory/maintenance_status_file.h"

#include <limits>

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

int64_t maintenance_pending_count(const std::optional<Json>& status) {
  if (!status || !status->is_object()) return 0;
  auto it = status->find("pendingMutations");
  if (it == status->end()) return 0;
  if (it->is_number_unsigned()) {
    uint64_t value = it->get<uint64_t>();
    return value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(value) : 0;
  }
  if (it->is_number_integer()) return it->get<int64_t>();
  return 0;
}

}  // namespace zarvo
