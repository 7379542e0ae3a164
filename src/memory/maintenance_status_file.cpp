// The status file is written through the atomic writer, so a torn write
// never leaves half a status behind.
#include "memory/maintenance_status_file.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/staging_paths.h"
#include "json/json_parse.h"
#include "memory/memory_files.h"

namespace zarvo {

namespace {

constexpr const char* kStatusFile = "maintenance-status.json";
// The kept link's name: "<prefix>-<pid>-<ms>-<n>-<tag>" (`staging_name`), so
// a start tells one a killed change left from one a running change holds.
constexpr std::string_view kKeptPrefix = ".maintenance-status-kept";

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

std::optional<std::filesystem::path> keep_maintenance_status(AppState& state, const std::string& tag) {
  auto folder = memory_dir(state);
  if (!folder.ok()) return std::nullopt;
  const std::filesystem::path kept = *folder / (staging_name(kKeptPrefix) + "-" + tag);
  if (::link((*folder / kStatusFile).c_str(), kept.c_str()) != 0) return std::nullopt;
  return kept;
}

size_t remove_stale_kept_maintenance_status(const std::filesystem::path& memory_folder) {
  return remove_stale_staging(memory_folder, {kKeptPrefix});
}

void drop_kept_maintenance_status(const std::optional<std::filesystem::path>& kept) {
  if (kept) ::unlink(kept->c_str());
}

Status put_back_maintenance_status(AppState& state, const std::optional<Json>& before,
                                   const std::optional<std::filesystem::path>& kept) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  if (kept && std::rename(kept->c_str(), (folder / kStatusFile).c_str()) == 0) return {};
  if (before) return write_maintenance_status(state, *before);
  std::error_code ec;
  std::filesystem::remove(folder / kStatusFile, ec);
  if (ec) return Error{ec.message()};
  return {};
}

}  // namespace zarvo
