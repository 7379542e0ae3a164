// Committing a memory maintenance status to the store (the legacy setting
// removed, the due time mirrored into the torvane state), the pending
// mutation of an added memory, and the scan after a completed chat turn.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;
struct AppStore;

// Removes the legacy setting and sets torvaneState.nextMaintenanceAt from
// the status's nextScheduledAt (a text copied, an integer in decimal,
// anything else unsets it). The caller holds the store lock.
void apply_maintenance_status_to_store(AppStore& store, const Json& status);

// The same under the store lock, with the store epilogue.
Status commit_maintenance_status(AppState& state, const Json& status);

// The status after one more added memory, built on `previous`, else the
// legacy setting, else the default, and applied to the store. The caller
// holds the store lock.
Json record_pending_mutation(const std::optional<Json>& previous, AppStore& store, const std::string& reason);

// The store's side of the maintenance status as it stands: the legacy
// setting and the torvane state's due time. The caller holds the store lock.
struct MaintenanceStatusInStore {
  std::optional<Json> legacy_setting;
  std::optional<std::string> next_maintenance_at;
};
MaintenanceStatusInStore maintenance_status_in_store(const AppStore& store);

// Takes back the pending mutation counted for an added memory answered as
// failed (`counted`, built on the file's `before` and the store's
// `store_before`), under the memory folder's writer lock: the file goes back
// while it holds `counted`, and the store's side while its due time is
// `counted`'s, so a status recorded since stays.
// `kept` is the file as it was (`keep_maintenance_status`), put back by a
// rename, which needs no room.
Status take_back_pending_mutation(AppState& state, const std::filesystem::path& folder,
                                  const std::optional<Json>& before, const Json& counted,
                                  const MaintenanceStatusInStore& store_before,
                                  const std::optional<std::filesystem::path>& kept = std::nullopt);

// Reads, rebuilds, writes and commits the status after a completed turn with
// this reply, holding the memory folder's lock across the three steps.
Status record_maintenance_scan(AppState& state, const std::string& reply);

}  // namespace zarvo
