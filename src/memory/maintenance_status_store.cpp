// The status's store side. A status file write that fails leaves the store
// as it was.
#include "memory/maintenance_status_store.h"

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "http_utils/http_helpers.h"
#include "memory/current_maintenance_status.h"
#include "memory/maintenance_status.h"
#include "memory/maintenance_status_file.h"
#include "memory/memory_files.h"
#include "memory/memory_folder_lock.h"
#include "records/torvane_records.h"

namespace zarvo {

void apply_maintenance_status_to_store(AppStore& store, const Json& status) {
  Json& settings = store_settings(store);
  if (settings.is_object()) settings.erase(settings_key::kMemoryMaintenanceStatus);
  const Json* next = status.is_object() && status.contains("nextScheduledAt") ? &status.at("nextScheduledAt") : nullptr;
  store_torvane_state(store).next_maintenance_at = json_string_or_int_text(next);
}

Status commit_maintenance_status(AppState& state, const Json& status) {
  if (!edit_store(state, [&](AppStore& store) {
        apply_maintenance_status_to_store(store, status);
        return true;
      }))
    return Error{kStoreLockBroken};
  return {};
}

Json record_pending_mutation(const std::optional<Json>& previous, AppStore& store, const std::string& reason) {
  Json base = previous ? *previous
                       : parse_maintenance_status_setting(store_settings(store)).value_or(default_maintenance_status());
  Json status = pending_mutation_status(base, now_millis(), reason);
  apply_maintenance_status_to_store(store, status);
  return status;
}

MaintenanceStatusInStore maintenance_status_in_store(const AppStore& store) {
  MaintenanceStatusInStore out;
  const Json& settings = store_settings(store);
  if (settings.is_object())
    if (auto it = settings.find(settings_key::kMemoryMaintenanceStatus); it != settings.end()) out.legacy_setting = *it;
  out.next_maintenance_at = store_torvane_state(store).next_maintenance_at;
  return out;
}

Status take_back_pending_mutation(AppState& state, const std::filesystem::path& folder,
                                  const std::optional<Json>& before, const Json& counted,
                                  const MaintenanceStatusInStore& store_before,
                                  const std::optional<std::filesystem::path>& kept) {
  const std::optional<std::string> counted_due =
      json_string_or_int_text(counted.is_object() ? find_member(counted, "nextScheduledAt") : nullptr);
  auto held = memory_folder_lock(folder)->with([&](MemoryFolderWrites&) -> Status {
    ZARVO_TRY_ASSIGN(std::optional<Json> now, read_maintenance_status(state));
    Status file = ok_status();
    if (now && *now == counted) file = put_back_maintenance_status(state, before, kept);
    if (!edit_store(state, [&](AppStore& store) {
          if (store_torvane_state(std::as_const(store)).next_maintenance_at != counted_due) return false;
          if (store_before.legacy_setting && store_settings(std::as_const(store)).is_object())
            store_settings(store)[settings_key::kMemoryMaintenanceStatus] = *store_before.legacy_setting;
          store_torvane_state(store).next_maintenance_at = store_before.next_maintenance_at;
          return true;
        }))
      return Error{kStoreLockBroken};
    return file;
  });
  if (!held.ok()) return Error{held.error()};
  return held.value();
}

Status record_maintenance_scan(AppState& state, const std::string& reply) {
  const int64_t clock_at_start = now_millis();
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  auto held = memory_folder_lock(folder)->with([&](MemoryFolderWrites&) -> Status {
    ZARVO_TRY_ASSIGN(std::optional<Json> from_file, read_maintenance_status(state));
    ZARVO_TRY_ASSIGN(Json previous, current_maintenance_status(state, from_file));
    Json status = maintenance_scan_status(previous, clock_at_start, now_millis(), reply);
    ZARVO_TRY_STATUS(write_maintenance_status(state, status));
    return commit_maintenance_status(state, status);
  });
  if (!held.ok()) return Error{held.error()};
  return held.value();
}

}  // namespace zarvo
