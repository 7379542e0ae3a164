#include "commands/team_runtime/collab_frame.h"

#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "app_state/store_undo.h"
#include "events/runtime_events.h"
#include "json/json_depth.h"
#include "json/json_write.h"
#include "runtime/collab_runtime/collab_payload.h"

namespace zarvo {
namespace {

// A payload's values sit at most four levels below the store's top (its list,
// a record, a free member), so deeper ones could never be saved.
constexpr size_t kCollabPayloadNesting = kMaxStoredJsonNesting - 4;
constexpr size_t kCollabPayloadBytes = 1 << 20;

}  // namespace

Status check_collab_payload_bounds(const Json& payload) {
  if (json_value_nesting(payload) > kCollabPayloadNesting) return make_error(std::string(kCollabPayloadTooLarge));
  if (json_compact_text(payload).size() > kCollabPayloadBytes) return make_error(std::string(kCollabPayloadTooLarge));
  return ok_status();
}

Result<Json> run_collab_change(AppState& state, const Json& payload,
                               const std::function<Result<CollabChange>(AppStore&)>& change) {
  ZARVO_TRY_STATUS(check_collab_payload_bounds(payload));
  auto outcome = change_store(state, [&](AppStore& store) -> StoreChange<Result<CollabChange>> {
    Result<CollabChange> result = change(store);
    bool changed = result.ok();
    return {std::move(result), changed};
  });
  if (!outcome.ok()) return std::move(outcome).take_error();
  Result<CollabChange> result = std::move(outcome).value();
  if (!result.ok()) return std::move(result).take_error();
  if (result->undo) ZARVO_TRY_STATUS(saved_or_undone(state, result->undo));
  for (auto& event : result->events) {
    emit_runtime_event(state, event.type, event.session_id, std::nullopt, std::nullopt, std::nullopt,
                       std::move(event.payload));
  }
  return std::move(result->reply);
}

std::optional<std::string> channel_text(const Json& payload, std::string_view key) { return collab_text(payload, {key}); }

std::optional<int64_t> channel_count(const Json& payload, std::string_view key) {
  auto value = collab_int(payload, key);
  if (value && *value >= 1) return value;
  return std::nullopt;
}

bool channel_flag(const Json& payload, std::string_view key) { return collab_flag(payload, key).value_or(false); }

}  // namespace zarvo
