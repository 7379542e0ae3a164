// The status file is written through the atomic writer, so a torn write
// never leaves half a status behind.
#include "memory/maintenance_status_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "helpers/staging_paths.h"
#include "json/json_parse.h"
#include "json/json_write.h"
#include "memory/memory_files.h"
#include "memory/memory_files_mark.h"

namespace zarvo {

namespace {

constexpr const char* kStatusFile = "maintenance-status.json";
// The kept link's name: "<prefix>-<pid>-<ms>-<n>-<tag>" (`staging_name`), so
// a start tells one a killed change left from one a running change holds.
constexpr std::string_view kKeptPrefix = ".maintenance-status-kept";

}  // namespace

Result<std::optional<Json>> read_maintenance_status(AppState& state) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  ZARVO_TRY_ASSIGN(HeldFolder held, hold_memory_folder(folder));
  auto text = held.read_file(kStatusFile, kMaxReadFileBytes);
  // A link in the file's place is refused with the reason, never read.
  if (!text.ok() && text.error_kind() == ErrorKind::Refused) return std::move(text).take_error();
  if (!text.ok() || !*text) return std::optional<Json>{};
  auto parsed = parse_bounded_json(**text);
  if (!parsed.ok() || !parsed.value().is_object()) return std::optional<Json>{};
  return std::optional<Json>{std::move(parsed).value()};
}

Status write_maintenance_status(AppState& state, const Json& status) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  ZARVO_TRY_ASSIGN(HeldFolder held, hold_memory_folder(folder));
  if (std::optional<struct stat> there = held.entry(kStatusFile); there && S_ISLNK(there->st_mode))
    return link_in_place_refusal(held.shown(kStatusFile));
  return held.write_file(kStatusFile, json_pretty_text(status));
}

std::optional<std::filesystem::path> keep_maintenance_status(AppState& state, const std::string& tag) {
  auto folder = memory_dir(state);
  if (!folder.ok()) return std::nullopt;
  auto held = hold_memory_folder(*folder);
  if (!held.ok()) return std::nullopt;
  const std::string kept = staging_name(kKeptPrefix) + "-" + tag;
  // A second name of the file beneath the folder held (a link there is
  // linked as itself, never followed).
  if (::linkat(held->fd(), kStatusFile, held->fd(), kept.c_str(), 0) != 0) return std::nullopt;
  return held->shown(kept);
}

size_t remove_stale_kept_maintenance_status(const std::filesystem::path& memory_folder) {
  return remove_stale_staging(memory_folder, {kKeptPrefix});
}

void drop_kept_maintenance_status(const std::optional<std::filesystem::path>& kept) {
  if (!kept) return;
  auto held = hold_memory_folder(kept->parent_path());
  if (held.ok()) (void)held->remove(kept->filename());
}

Status put_back_maintenance_status(AppState& state, const std::optional<Json>& before,
                                   const std::optional<std::filesystem::path>& kept) {
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  ZARVO_TRY_ASSIGN(HeldFolder held, hold_memory_folder(folder));
  if (kept && kept->parent_path() == folder && held.rename(kept->filename(), kStatusFile, true).ok()) return {};
  if (before) return write_maintenance_status(state, *before);
  return held.remove(kStatusFile);
}

}  // namespace zarvo
