// Memory changes in the store. Every id comes from make_id, so two memories
// or entries made in one millisecond never share one.
#include "memory/memory_changes.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "memory/maintenance_status.h"
#include "memory/maintenance_status_store.h"
#include "memory/memory_payload.h"
#include "memory/memory_store.h"

namespace zarvo {

namespace {

std::optional<std::string> first_text(const Json& payload, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys)
    if (auto text = json_non_empty_string(payload, key)) return text;
  return std::nullopt;
}

bool has_key(const Json& payload, std::string_view key) { return find_member(payload, key) != nullptr; }

std::string not_found_text(const std::string& id) { return "memory not found: " + id; }

}  // namespace

MemoryAddRequest read_memory_add_request(const Json& payload) {
  MemoryAddRequest request;
  request.content = first_text(payload, {"content"}).value_or("");
  request.type = first_text(payload, {"type", "memoryType"}).value_or("general");
  request.tags = read_string_list(payload, "tags");
  request.entities = read_string_list(payload, "entities");
  request.scope = first_text(payload, {"scope", "category"}).value_or("user");
  request.space_id = first_text(payload, {"spaceId"});
  request.project_id = first_text(payload, {"projectId"});
  request.session_id = first_text(payload, {"sessionId"});
  if (const Json* source = find_member(payload, "source")) request.source = *source;
  request.confidence = read_number_field(payload, "confidence").value_or(0.75);
  return request;
}

Result<AddedMemory> add_memory_locked(AppState& state, const std::optional<Json>& status_before,
                                      const MemoryAddRequest& request) {
  return change_store(state, [&](AppStore& store) {
    const MemoryListMark mark = mark_memory_lists(std::as_const(store));
    UserMemoryRecord memory;
    memory.id = make_id("memory");
    memory.content = request.content;
    memory.type = request.type;
    memory.tags = request.tags;
    memory.entities = request.entities;
    memory.scope = request.scope;
    memory.space_id = request.space_id ? *request.space_id : store_active_space_id(store);
    memory.project_id = request.project_id;
    memory.session_id = request.session_id;
    // A source given as null stays null: the key says the caller chose it.
    memory.source = request.source ? *request.source : Json{{"kind", "tool"}};
    memory.confidence = request.confidence;
    memory.created_at = now_millis();
    memory.updated_at = now_millis();
    memory.status = "active";
    memory.revision = 1;
    const size_t position = store_list<UserMemoryRecord>(std::as_const(store)).size();
    store_list<UserMemoryRecord>(store).push_back(memory);

    MemoryHistoryRecord entry;
    entry.id = make_id("memory-history");
    entry.memory_id = memory.id;
    entry.origin_id = memory.id;
    entry.action = "create";
    entry.after = record_to_value(memory);
    entry.timestamp = now_millis();
    store_list<MemoryHistoryRecord>(store).push_back(std::move(entry));

    MaintenanceStatusInStore status_in_store_before = maintenance_status_in_store(std::as_const(store));
    Json status = record_pending_mutation(status_before, store, "mutation");
    return AddedMemory{std::move(memory), copy_memory_change(store, mark, {position}), std::move(status),
                       std::move(status_in_store_before)};
  });
}

void apply_memory_patch(UserMemoryRecord& memory, const Json& payload) {
  if (auto content = first_text(payload, {"content"})) memory.content = *content;
  if (auto type = first_text(payload, {"type", "memoryType"})) memory.type = *type;
  if (has_key(payload, "tags")) memory.tags = read_string_list(payload, "tags");
  if (has_key(payload, "entities")) memory.entities = read_string_list(payload, "entities");
  if (auto scope = first_text(payload, {"scope"})) memory.scope = *scope;
  if (has_key(payload, "spaceId")) memory.space_id = first_text(payload, {"spaceId"});
  if (has_key(payload, "projectId")) memory.project_id = first_text(payload, {"projectId"});
  if (has_key(payload, "sessionId")) memory.session_id = first_text(payload, {"sessionId"});
  if (const Json* source = find_member(payload, "source")) memory.source = *source;
  if (auto confidence = read_number_field(payload, "confidence")) memory.confidence = std::clamp(*confidence, 0.0, 1.0);
}

Result<UpdatedMemory> update_memory_locked(AppState& state, const std::string& id, const Json& payload) {
  auto outcome = change_store(state, [&](AppStore& store) -> StoreChange<Result<UpdatedMemory>> {
    const MemoryListMark mark = mark_memory_lists(std::as_const(store));
    const auto& seen = store_list<UserMemoryRecord>(std::as_const(store));
    auto at = std::find_if(seen.begin(), seen.end(), [&](const auto& m) { return m.id == id; });
    if (at == seen.end()) return {Error{not_found_text(id)}, false};
    const size_t position = static_cast<size_t>(at - seen.begin());
    UserMemoryRecord& memory = store_list<UserMemoryRecord>(store)[position];
    MemoryHistoryRecord entry;
    entry.before = record_to_value(memory);
    UserMemoryRecord before = memory;
    apply_memory_patch(memory, payload);
    memory.updated_at = now_millis();
    memory.revision = memory.revision.value_or(1) + 1;
    entry.id = make_id("memory-history");
    entry.memory_id = memory.id;
    entry.origin_id = memory.origin_id.value_or(memory.id);
    entry.action = "update";
    entry.reason = json_non_empty_string(payload, "reason");
    entry.after = record_to_value(memory);
    entry.timestamp = now_millis();
    UpdatedMemory updated{memory, {}, std::move(before), entry.id};
    store_list<MemoryHistoryRecord>(store).push_back(std::move(entry));
    updated.copies = copy_memory_change(store, mark, {position});
    return {std::move(updated), true};
  });
  if (!outcome.ok()) return std::move(outcome).take_error();
  return std::move(outcome).value();
}

Result<UpdatedMemory> archive_memory_locked(AppState& state, const std::string& id, const std::string& reason) {
  return change_store(state, [&](AppStore& store) {
    const MemoryListMark mark = mark_memory_lists(std::as_const(store));
    const auto& seen = store_list<UserMemoryRecord>(std::as_const(store));
    auto at = std::find_if(seen.begin(), seen.end(), [&](const auto& m) { return m.id == id; });
    std::vector<size_t> positions;
    UpdatedMemory archived;
    if (at != seen.end()) {
      positions.push_back(static_cast<size_t>(at - seen.begin()));
      archived.before = *at;
    }
    if (archive_memory_record(store, id, reason)) {
      archived.memory = store_list<UserMemoryRecord>(std::as_const(store))[positions.front()];
      archived.history_id = store_list<MemoryHistoryRecord>(std::as_const(store)).back().id;
    }
    archived.copies = copy_memory_change(store, mark, positions);
    return archived;
  });
}

Result<UpdatedMemory> delete_memory_locked(AppState& state, const std::string& id) {
  return archive_memory_locked(state, id, "manual-delete");
}

Result<MemoryListCopies> remove_added_memory_locked(AppState& state, const std::string& id,
                                                    const std::function<void(AppStore&)>& beside) {
  return change_store(state, [&](AppStore& store) {
    if (beside) beside(store);
    std::erase_if(store_list<UserMemoryRecord>(store), [&](const UserMemoryRecord& m) { return m.id == id; });
    std::erase_if(store_list<MemoryHistoryRecord>(store),
                  [&](const MemoryHistoryRecord& h) { return h.memory_id == id; });
    return copy_memory_lists(store);
  });
}

Result<MemoryListCopies> take_back_memory_update_locked(AppState& state, const UpdatedMemory& updated) {
  return change_store(state, [&](AppStore& store) {
    for (UserMemoryRecord& memory : store_list<UserMemoryRecord>(store))
      if (memory.id == updated.memory.id && memory == updated.memory) memory = updated.before;
    std::erase_if(store_list<MemoryHistoryRecord>(store),
                  [&](const MemoryHistoryRecord& h) { return h.id == updated.history_id; });
    return copy_memory_lists(store);
  });
}

Result<int64_t> pending_mutation_count(AppState& state, const std::optional<Json>& status) {
  return with_store(state, [&](const AppStore& store) {
    return maintenance_pending_count(status ? status : parse_maintenance_status_setting(store_settings(store)));
  });
}

}  // namespace zarvo
