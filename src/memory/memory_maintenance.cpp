// The maintenance pass. The store lock is held only to take the inputs, to
// apply the actions and to commit the status; the model call, the files and
// the index run without it. One pass runs at a time, so two passes started
// together never apply changes made from the same memories twice.
#include "memory/memory_maintenance.h"

#include <algorithm>
#include <functional>
#include <map>
#include <variant>

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "core/lock.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "llm_transport/one_shot.h"
#include "llm_transport/turn_model_settings.h"
#include "memory/maintenance_actions.h"
#include "memory/maintenance_status.h"
#include "memory/maintenance_status_file.h"
#include "memory/maintenance_status_store.h"
#include "memory/memory_change_gate.h"
#include "memory/memory_files.h"
#include "memory/memory_folder_lock.h"
#include "memory/memory_index.h"
#include "memory/memory_search.h"
#include "memory/memory_store.h"
#include "memory/recent_conversations.h"

namespace zarvo {

namespace {

constexpr const char* kTemplateName = "runtime/memory/maintenance_manager.txt";
constexpr const char* kBuiltInTemplate = "You are a memory maintenance manager. Output strict JSON only.";
constexpr const char* kInstruction =
    "You are the background long-term memory maintenance manager for Zarvo. Output strict JSON only.";
constexpr const char* kCompletedSummary = "Memory maintenance completed.";
constexpr const char* kSkippedSummary = "Memory maintenance skipped; no pending memory changes.";
constexpr const char* kSpaceLeftText = "整理期间已离开原来的空间，这次整理没有应用到任何记忆，请回到该空间后再整理一次";

// The last failed model call of a pass, by store: when, and the settings it
// was made with. Read and written under the pass lock.
struct FailedPass {
  std::chrono::steady_clock::time_point at;
  size_t settings_signature = 0;
};

std::map<std::string, FailedPass>& failed_passes() {
  static auto* passes = new std::map<std::string, FailedPass>;
  return *passes;
}

// The settings but the maintenance status a pass and every change rewrite.
size_t settings_signature(const Json& settings) {
  if (!settings.is_object()) return std::hash<std::string>{}(settings.dump());
  Json copy = settings;
  copy.erase(settings_key::kMemoryMaintenanceStatus);
  return std::hash<std::string>{}(copy.dump());
}

bool within_failed_pass_back_off(AppState& state, const Json& settings) {
  auto found = failed_passes().find(state.store_path.string());
  if (found == failed_passes().end()) return false;
  if (std::chrono::steady_clock::now() - found->second.at >= kFailedPassBackOff ||
      found->second.settings_signature != settings_signature(settings)) {
    failed_passes().erase(found);
    return false;
  }
  return true;
}

Guarded<std::monostate>& pass_lock() {
  static Guarded<std::monostate> lock(broken_lock_text("memory maintenance"));
  return lock;
}

Json no_parse_answer() {
  return Json{{"summary", "memory-maintenance:no-parse"},
              {"actions", Json::array({Json{{"type", "noop"}, {"reason", "parse-failed"}}})}};
}

// The keys every status a pass writes has.
Json pass_status(const std::string& reason, Json summary, int64_t next_scheduled_at) {
  return Json{{"started", true},
              {"running", false},
              {"lockState", "owner"},
              {"blockedBy", nullptr},
              {"pendingMutations", 0},
              {"lastRunAt", now_millis()},
              {"lastScanAt", now_millis()},
              {"lastReason", reason},
              {"lastSummary", std::move(summary)},
              {"lastError", nullptr},
              {"nextScheduledAt", next_scheduled_at}};
}

int64_t next_due(const std::string& reason) {
  if (reason == "query-after") return now_millis() + 300'000;
  if (reason == "periodic") return now_millis() + 1'800'000;
  return now_millis() + 1'200'000;
}

// Commits and writes the status under the folder's writer lock, so no
// pending-mutation update or scan interleaves; errors are dropped.
void record_pass_status(AppState& state, const std::filesystem::path& folder, const Json& status) {
  (void)memory_folder_lock(folder)->with([&](MemoryFolderWrites&) {
    (void)commit_maintenance_status(state, status);
    (void)write_maintenance_status(state, status);
  });
}

Result<Json> run_pass(AppState& state, const std::string& reason) {
  if (reason == "mutation") {
    ZARVO_TRY_ASSIGN(Json settings, with_store(state, [](const AppStore& store) { return store_settings(store); }));
    if (within_failed_pass_back_off(state, settings))
      return Json{{"success", true}, {"skipped", true}, {"reason", "model-call-failed-recently"}};
  }
  ZARVO_TRY_ASSIGN(std::filesystem::path folder, memory_dir(state));
  ZARVO_TRY_ASSIGN(MaintenanceSnapshot snapshot, snapshot_maintenance_inputs(state));
  const MaintenanceInputs& inputs = snapshot.inputs;

  std::optional<Json> from_setting = parse_maintenance_status_setting(snapshot.settings);
  ZARVO_TRY_ASSIGN(std::optional<Json> from_file, read_maintenance_status(state));
  const int64_t pending = maintenance_pending_count(from_file ? from_file : from_setting);

  if (reason == "periodic" && pending <= 0 && inputs.active.empty() && inputs.archived.empty() &&
      inputs.history.empty()) {
    const int64_t clock = now_millis();
    Json status = pass_status(reason, kSkippedSummary, clock + 5'400'000);
    record_pass_status(state, folder, status);
    return Json{{"success", true}, {"skipped", true}, {"reason", "no-pending-memory-changes"}, {"status", status}};
  }

  // With no model configured the call fails before any request, so the
  // prompt (every memory) is not made for it.
  Result<std::string> answered = Error{"当前未配置可用模型"};
  if (resolve_mode_model_settings(snapshot.settings, nullptr)) {
    const std::string template_text = read_prompt_resource(kTemplateName).value_or(kBuiltInTemplate);
    const std::string prompt = maintenance_prompt(template_text, reason, now_millis_text(), pending, inputs);
    answered = complete_json_for_mode(snapshot.settings, std::nullopt, kInstruction, prompt, true);
  }
  if (!answered.ok()) {
    failed_passes()[state.store_path.string()] = {std::chrono::steady_clock::now(),
                                                  settings_signature(snapshot.settings)};
    return std::move(answered).take_error();
  }
  failed_passes().erase(state.store_path.string());
  const std::string answer = std::move(answered).value();

  Json used = extract_json_from_text(answer).value_or(no_parse_answer());
  std::vector<Json> actions;
  if (const Json* list = used.is_object() && used.contains("actions") ? &used.at("actions") : nullptr)
    if (list->is_array()) actions.assign(list->begin(), list->end());
  MaintenanceCounts counts;
  // No space is left from the actions until they are written or taken back.
  MemoryChangeUnderWay under_way(state);
  // The model was shown the memories of the space the pass began in: when
  // that space was left meanwhile (another space, another workspace
  // folder), its actions are not applied to the memories there now. Its
  // count stays with the space it began in, for the next pass there.
  ZARVO_TRY_ASSIGN(std::string space_now,
                   with_store(state, [](const AppStore& store) { return store_active_space_id(store); }));
  auto folder_now = memory_dir(state);
  if (space_now != snapshot.space_id || !folder_now.ok() || folder_now->lexically_normal() != folder.lexically_normal())
    return Error{kSpaceLeftText};
  ZARVO_TRY_ASSIGN(MaintenanceChange change, apply_maintenance_actions(state, actions, reason, counts));

  const Json* summary = used.is_object() && used.contains("summary") ? &used.at("summary") : nullptr;
  const int64_t due = next_due(reason);
  Json status = pass_status(reason, summary && summary->is_string() ? *summary : Json(kCompletedSummary), due);
  status["raw"] = used;
  status["applied"] = counts.applied;
  status["archived"] = counts.archived;
  status["deleted"] = counts.deleted;
  std::vector<std::string>& changed = counts.changed_ids;
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  Status written = write_memory_files(state, change.copies);
  // A pass that changed memories answers once the store holding them is on
  // the disk; one whose files or store could not be written is taken back
  // and answered failed, its status not written, so its changes wait for
  // the next pass and no later write keeps them.
  if (!change.history_ids.empty()) {
    if (written.ok()) written = wait_for_store_saved(state, kTypedChangeSaveLimit);
    if (!written.ok()) {
      if (auto copies = take_back_maintenance_actions(state, change); copies.ok())
        (void)write_memory_take_back(state, *copies);
      (void)update_memory_index(state, changed);
      return std::move(written).take_error();
    }
  }
  record_pass_status(state, folder, status);
  // The index as the store now stands: the rows of the memories the actions
  // touched (none when none applied), or whole when the file is not as this
  // process left it.
  (void)update_memory_index(state, changed);
  return status;
}

}  // namespace

Result<MaintenanceSnapshot> snapshot_maintenance_inputs(AppState& state) {
  return with_store(state, [](const AppStore& store) {
    MaintenanceSnapshot out;
    out.settings = store_settings(store);
    out.space_id = store_active_space_id(store);
    const auto& memories = store_list<UserMemoryRecord>(store);
    out.inputs.active = active_memories(memories);
    out.inputs.archived = archived_memories(memories);
    const auto& history = store_list<MemoryHistoryRecord>(store);
    const size_t skip = history.size() > kMaintenanceHistoryEntries ? history.size() - kMaintenanceHistoryEntries : 0;
    out.inputs.history.assign(history.begin() + static_cast<std::ptrdiff_t>(skip), history.end());
    out.inputs.recent_conversations =
        build_recent_conversations(store_list<ChatSessionRecord>(store), store_list<ChatMessageRecord>(store));
    return out;
  });
}

std::string maintenance_prompt(const std::string& template_text, const std::string& trigger_reason,
                               const std::string& current_date, int64_t pending_count,
                               const MaintenanceInputs& inputs) {
  Json conversations = Json::array();
  for (const Json& c : inputs.recent_conversations) conversations.push_back(c);
  // Moved in one by one: a braced list would copy the lists' texts again.
  std::vector<std::pair<std::string, std::string>> values;
  values.reserve(11);
  values.emplace_back("trigger_reason", trigger_reason);
  values.emplace_back("current_date", current_date);
  values.emplace_back("pending_mutation_count", std::to_string(pending_count));
  values.emplace_back("active_memory_count", std::to_string(inputs.active.size()));
  values.emplace_back("archived_memory_count", std::to_string(inputs.archived.size()));
  values.emplace_back("history_count", std::to_string(inputs.history.size()));
  values.emplace_back("recent_conversations_count", std::to_string(inputs.recent_conversations.size()));
  values.emplace_back("active_memories_json", memories_to_pretty_json(inputs.active));
  values.emplace_back("archived_memories_json", memories_to_pretty_json(inputs.archived));
  values.emplace_back("history_json", history_to_pretty_json(inputs.history));
  values.emplace_back("recent_conversations_json", json_pretty_text(conversations));
  return render_prompt_template(template_text, values);
}

Result<Json> run_memory_maintenance(AppState& state, const std::string& trigger_reason) {
  auto held = pass_lock().with([&](std::monostate&) { return run_pass(state, trigger_reason); });
  if (!held.ok()) return Error{held.error()};
  return std::move(held).value();
}

void maintenance_scan_task(AppState& state, const std::string& reply) { (void)record_maintenance_scan(state, reply); }

}  // namespace zarvo
