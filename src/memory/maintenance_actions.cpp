// Maintenance actions. Unlike the channels' payloads, an action's lists keep
// their texts as given (untrimmed, empty ones too). New ids come from
// make_id, so two creates in one millisecond get two ids.
#include "memory/maintenance_actions.h"

#include <algorithm>
#include <optional>

#include "app_state/memory_generation.h"
#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "memory/memory_payload.h"

namespace zarvo {

namespace {

// What the actions did to the memories: the positions they changed or
// appended, and whether one was removed (the positions then say nothing).
struct TouchedMemories {
  std::vector<size_t> positions;
  bool erased = false;
};

std::optional<std::vector<std::string>> text_list(const Json& action, std::string_view key) {
  const Json* value = find_member(action, key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const Json& element : *value)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

MemoryHistoryRecord entry_for(const UserMemoryRecord& memory, const std::string& action, const Json& fields) {
  MemoryHistoryRecord entry;
  entry.id = make_id("memory-history");
  entry.memory_id = memory.id;
  entry.origin_id = action == "create" ? memory.id : memory.origin_id.value_or(memory.id);
  entry.action = action;
  entry.reason = json_non_empty_string(fields, "reason");
  entry.timestamp = now_millis();
  return entry;
}

void create_memory(AppStore& store, const Json& action, const std::string& trigger_reason, MaintenanceCounts& counts,
                   TouchedMemories& touched) {
  auto content = json_non_empty_string(action, "content");
  if (!content) return;
  UserMemoryRecord memory;
  memory.id = make_id("memory");
  memory.content = *content;
  memory.type = json_non_empty_string(action, "memoryType").value_or("general");
  memory.tags = text_list(action, "tags").value_or(std::vector<std::string>{});
  memory.entities = text_list(action, "entities").value_or(std::vector<std::string>{});
  memory.scope = json_non_empty_string(action, "scope").value_or("user");
  memory.space_id = json_non_empty_string(action, "spaceId");
  memory.project_id = json_non_empty_string(action, "projectId");
  memory.session_id = json_non_empty_string(action, "sessionId");
  if (const Json* source = find_member(action, "source")) {
    // A null source is kept as null on purpose: the key was given.
    memory.source = *source;
  } else {
    memory.source = Json{{"kind", "memory_maintenance"}, {"reason", trigger_reason}};
  }
  memory.confidence = read_number_field(action, "confidence").value_or(0.75);
  memory.created_at = now_millis();
  memory.updated_at = now_millis();
  memory.status = "active";
  memory.revision = 1;
  MemoryHistoryRecord entry = entry_for(memory, "create", action);
  entry.after = record_to_value(memory);
  touched.positions.push_back(store_list<UserMemoryRecord>(std::as_const(store)).size());
  counts.changed_ids.push_back(memory.id);
  store_list<UserMemoryRecord>(store).push_back(std::move(memory));
  store_list<MemoryHistoryRecord>(store).push_back(std::move(entry));
  ++counts.applied;
}

void update_memory(UserMemoryRecord& memory, const Json& action) {
  if (auto content = json_non_empty_string(action, "content")) memory.content = *content;
  if (auto type = json_non_empty_string(action, "memoryType")) memory.type = *type;
  if (auto tags = text_list(action, "tags")) memory.tags = std::move(*tags);
  if (auto entities = text_list(action, "entities")) memory.entities = std::move(*entities);
  if (auto scope = json_non_empty_string(action, "scope")) memory.scope = *scope;
  if (auto space = json_non_empty_string(action, "spaceId")) memory.space_id = *space;
  if (auto project = json_non_empty_string(action, "projectId")) memory.project_id = *project;
  if (auto session = json_non_empty_string(action, "sessionId")) memory.session_id = *session;
  if (const Json* source = find_member(action, "source")) {
    if (source->is_null()) memory.source.reset();
    else memory.source = *source;
  }
  if (auto confidence = read_number_field(action, "confidence")) memory.confidence = std::clamp(*confidence, 0.0, 1.0);
  memory.updated_at = now_millis();
}

void apply_one(AppStore& store, const Json& action, const std::string& trigger_reason, MaintenanceCounts& counts,
               TouchedMemories& touched) {
  auto type = json_non_empty_string(action, "type");
  if (!type) return;
  if (*type == "create") return create_memory(store, action, trigger_reason, counts, touched);
  if (*type != "update" && *type != "archive" && *type != "delete") return;

  const std::string target = json_non_empty_string(action, "targetMemoryId").value_or("");
  const auto& seen = store_list<UserMemoryRecord>(std::as_const(store));
  auto at = std::find_if(seen.begin(), seen.end(), [&](const auto& m) { return m.id == target; });
  if (at == seen.end()) return;
  auto& memories = store_list<UserMemoryRecord>(store);
  const size_t index = static_cast<size_t>(at - seen.begin());
  UserMemoryRecord& memory = memories[index];
  if (*type == "delete") touched.erased = true;
  else touched.positions.push_back(index);
  counts.changed_ids.push_back(target);
  MemoryHistoryRecord entry = entry_for(memory, *type, action);
  entry.before = record_to_value(memory);
  if (*type == "update") {
    update_memory(memory, action);
    entry.after = record_to_value(memory);
    ++counts.applied;
  } else if (*type == "archive") {
    memory.status = "archived";
    memory.archived_at = now_millis();
    memory.archive_reason = json_non_empty_string(action, "reason");
    entry.after = record_to_value(memory);
    entry.archived_memory_id = memory.id;
    ++counts.archived;
  } else {
    memories.erase(memories.begin() + static_cast<std::ptrdiff_t>(index));
    ++counts.deleted;
  }
  store_list<MemoryHistoryRecord>(store).push_back(std::move(entry));
}

TouchedMemories apply_all(AppStore& store, const std::vector<Json>& actions, const std::string& trigger_reason,
                          MaintenanceCounts& counts) {
  TouchedMemories touched;
  for (const Json& action : actions) apply_one(store, action, trigger_reason, counts, touched);
  return touched;
}

}  // namespace

void apply_maintenance_actions_to_store(AppStore& store, const std::vector<Json>& actions,
                                        const std::string& trigger_reason, MaintenanceCounts& counts) {
  // Told to the store's account of memory changes, so the store writer
  // turns into text only these memories and the new history entries; a
  // removal leaves the account to end (both lists whole).
  const MemoryListMark mark = mark_memory_lists(std::as_const(store));
  TouchedMemories touched = apply_all(store, actions, trigger_reason, counts);
  if (!touched.erased &&
      (!touched.positions.empty() || store_list<MemoryHistoryRecord>(std::as_const(store)).size() != mark.history_size))
    note_memory_list_change(store, mark.generation, touched.positions, mark.history_size);
}

Result<MaintenanceChange> apply_maintenance_actions(AppState& state, const std::vector<Json>& actions,
                                                    const std::string& trigger_reason, MaintenanceCounts& counts) {
  MaintenanceCounts working = counts;
  auto change = change_store(state, [&](AppStore& store) {
    const MemoryListMark mark = mark_memory_lists(std::as_const(store));
    MaintenanceChange out;
    const auto& seen = store_list<UserMemoryRecord>(std::as_const(store));
    // The memories the actions name, as they were: read before any applies.
    for (const Json& action : actions) {
      if (!action.is_object()) continue;
      auto target = json_non_empty_string(action, "targetMemoryId");
      auto at =
          target ? std::find_if(seen.begin(), seen.end(), [&](const auto& m) { return m.id == *target; }) : seen.end();
      if (at == seen.end() ||
          std::any_of(out.before.begin(), out.before.end(), [&](const UserMemoryRecord& m) { return m.id == at->id; }))
        continue;
      out.before.push_back(*at);
    }
    TouchedMemories touched = apply_all(store, actions, trigger_reason, working);
    const auto& now = store_list<UserMemoryRecord>(std::as_const(store));
    for (const std::string& id : working.changed_ids) {
      auto at = std::find_if(now.begin(), now.end(), [&](const auto& m) { return m.id == id; });
      if (at != now.end() &&
          std::none_of(out.after.begin(), out.after.end(), [&](const UserMemoryRecord& m) { return m.id == id; }))
        out.after.push_back(*at);
    }
    const auto& history = store_list<MemoryHistoryRecord>(std::as_const(store));
    for (size_t i = mark.history_size; i < history.size(); ++i) out.history_ids.push_back(history[i].id);
    // A removal moves the memories after it: the lists whole. Otherwise only
    // what changed (nothing, when no action applied), which the files and
    // the store's account take as such.
    if (touched.erased) out.copies = copy_memory_lists(std::as_const(store));
    else out.copies = copy_memory_change(store, mark, touched.positions);
    return out;
  });
  if (change.ok()) counts = working;
  return change;
}

Result<MemoryListCopies> take_back_maintenance_actions(AppState& state, const MaintenanceChange& change) {
  return change_store(state, [&](AppStore& store) {
    (void)put_back_records(store_list<UserMemoryRecord>(store), change.before, change.after);
    std::erase_if(store_list<MemoryHistoryRecord>(store), [&](const MemoryHistoryRecord& h) {
      return std::find(change.history_ids.begin(), change.history_ids.end(), h.id) != change.history_ids.end();
    });
    return copy_memory_lists(store);
  });
}

}  // namespace zarvo
