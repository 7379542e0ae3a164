// The one way an official-account flow's copy of the settings reaches the
// store: dropped when the sign-in moved on since the flow began, the model
// defaults seeded and repaired, only the official and model keys merged
// (and of those only what the flow itself changed), "model-config.json"
// written, the auth runtime brought in line and the front end told.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// An edit of a list the settings hold (the order cache, the key cache),
// made on the stored settings under the store lock after the merge: what
// another flow added meanwhile stays. A flow that edits a list so leaves
// the list of its own copy as it read it.
using StoredSettingsEdit = std::function<void(Json& stored)>;

// `as_read` is the copy as the flow read it and `settings` the copy as it
// leaves it. A key, or a member of the session object or of the official
// source record, that the flow left as it read it keeps the value stored
// now, so a slow flow never puts back what another flow changed meanwhile.
// `expected_generation` is the auth generation read when the flow began:
// an update it no longer matches fails with "auth generation changed; stale
// update dropped" and changes nothing. `extra` is announced with
// "zarvo-auth:data-updated".
Status apply_official_settings_update(AppState& state, const Json& as_read, Json& settings, std::string_view source,
                                      const std::optional<Json>& extra, std::optional<uint64_t> expected_generation,
                                      const StoredSettingsEdit& edit = {});

// The store-lock step: merges the prepared copy into the stored settings and
// answers the stored settings afterwards; with an expected generation that is
// no longer current it stores nothing and fails as a stale update.
Result<Json> commit_official_settings(AppState& state, const Json& as_read, const Json& prepared,
                                      std::optional<uint64_t> expected_generation = std::nullopt,
                                      const StoredSettingsEdit& edit = {});

// Merges the official and model keys of `copy` into `stored`. With
// `as_read`, what `copy` left unchanged from it keeps the stored value.
// While `stored` names a custom default source, its model choice stays.
void sync_official_model_names(Json& stored, const Json& copy, const Json* as_read = nullptr);

// Removes every record whose trimmed "id" is the official source's id.
void remove_official_sources(std::vector<Json>& sources);
// The first record whose trimmed "id" is the official source's id.
std::optional<Json> take_official_source(const std::vector<Json>& sources);

}  // namespace zarvo
