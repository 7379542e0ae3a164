// The settings save: merge, model configuration round trip, file, event.
#include "commands/system/settings_save.h"

#include <array>
#include <optional>
#include <chrono>
#include <string_view>

#include "agent/runtime_warmup.h"
#include "ai_model_manager/model_config.h"
#include "ai_model_manager/model_config_file.h"
#include "ai_model_manager/official_defaults.h"
#include "app_state/settings_catalogue.h"
#include "app_state/settings_keys.h"
#include "knowledge_index/index_jobs.h"
#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "app_state/workspace.h"
#include "app_state/workspace_lock.h"
#include "auth/auth_runtime.h"
#include "auth/auth_state_sync.h"
#include "commands/official/official_session_reset.h"
#include "commands/official/official_shared.h"
#include "commands/system/settings_secrets.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_depth.h"
#include "json/json_reader.h"
#include "logging/redaction_registry.h"
#include "memory/memory_change_gate.h"
#include "memory/memory_files.h"
#include "official_support/account_caches.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {

namespace {

namespace keys = settings_key;

constexpr std::array<std::string_view, 5> kChatFamilyRoutes{"chat", "wander", "team", "knowledge", "torvane"};
constexpr std::array<std::string_view, 4> kChatFamilyKeys{keys::kModelNameWander, keys::kModelNameChatroom,
                                                          keys::kModelNameKnowledge, keys::kModelNameTorvane};
constexpr std::array<std::string_view, 16> kModelChoiceKeys{
    keys::kModelName,        keys::kImageModel,        keys::kVideoModel,         keys::kAiSources,
    keys::kEmbeddingModel,   keys::kVoiceTtsModel,     keys::kModelNameWander,    keys::kVoiceCloneModel,
    keys::kModelNameTorvane, keys::kVisualIndexModel,  keys::kModelNameChatroom,  keys::kTranscriptionModel,
    keys::kAiModelRoutes,    keys::kDefaultAiSourceId, keys::kModelNameKnowledge, keys::kVideoAnalysisModel};
// The settings object sits one level inside the store file, whose reader opens
// at most kDepthBudget - 1 arrays and objects: a deeper value would be saved
// and then make the whole store unreadable at the next start.
constexpr size_t kMaxSettingsNesting = JsonReader::kDepthBudget - 2;

// Settings that decide where credentials or diagnostic reports are sent.
// The addresses that receive the account's credentials, with the names the
// settings views give them.
struct CredentialUrlSetting {
  std::string_view key;
  std::string_view label;
};
constexpr std::array<CredentialUrlSetting, 2> kCredentialUrlKeys{
    {{keys::kOfficialBaseUrl, "官方服务地址"}, {keys::kDiagnosticsReportEndpoint, "诊断报告上传地址"}}};

bool has_key(const Json& object, std::string_view key) { return object.is_object() && object.contains(key); }

std::string source_member(const Json& source, const char* first, const char* second) {
  const char* key = source.contains(first) ? first : second;
  return json_text(source, key);
}

void synchronise_routes(Json& merged, const Json& payload) {
  size_t route_count = 0;
  if (has_key(payload, keys::kAiModelRoutes)) {
    if (has_key(payload, keys::kModelName)) route_count = 1;
  } else if (has_key(payload, keys::kAiSources) || has_key(payload, keys::kDefaultAiSourceId) ||
             has_key(payload, keys::kModelName)) {
    route_count = kChatFamilyRoutes.size();
  }
  if (route_count == 0) return;
  std::string model = json_text(merged, keys::kModelName);
  if (model.empty()) return;
  std::string source = json_text(merged, keys::kDefaultAiSourceId);
  std::string mode = source.empty() ? "inherit" : (source == kOfficialSourceId ? "official" : "custom");

  Json routes = Json::object();
  if (auto parsed = parse_json_setting(merged, keys::kAiModelRoutes); parsed && parsed->is_object()) routes = *parsed;
  for (size_t i = 0; i < route_count; ++i) {
    std::string name(kChatFamilyRoutes[i]);
    if (!routes.contains(name)) routes[name] = Json::object();
    Json& route = routes[name];
    if (!route.is_object()) continue;
    route["mode"] = mode;
    route["sourceId"] = source;
    route["model"] = model;
  }
  merged[keys::kAiModelRoutes] = json_compact_text(routes);
  if (route_count == kChatFamilyRoutes.size()) {
    for (std::string_view key : kChatFamilyKeys) merged[std::string(key)] = model;
  }
}

}  // namespace

std::vector<std::string> unknown_settings_keys(const Json& stored, const Json& restored) {
  std::vector<std::string> unknown;
  if (!restored.is_object()) return unknown;
  for (const auto& [key, value] : restored.items()) {
    if (!is_known_setting_key(key) && !setting_value_unchanged(stored, key, value)) unknown.push_back(key);
  }
  return unknown;
}

std::string unknown_settings_text(const std::vector<std::string>& unknown) {
  std::string text = "未知的设置项：";
  for (size_t i = 0; i < unknown.size(); ++i) {
    if (i > 0) text += "、";
    text += "「" + text_cut_with_ellipsis(unknown[i], 80) + "」";
  }
  return text + "，设置未保存";
}

std::optional<std::string> settings_value_refusal(const Json& stored, const Json& restored) {
  if (!restored.is_object()) return std::nullopt;
  std::string text;
  for (const auto& [key, value] : restored.items()) {
    if (setting_value_unchanged(stored, key, value)) continue;
    if (auto refused = setting_value_refusal(key, value)) text += (text.empty() ? "" : "；") + *refused;
  }
  if (text.empty()) return std::nullopt;
  return text + "，设置未保存";
}

void sync_default_source_settings(Json& settings) {
  std::string id = json_text(settings, keys::kDefaultAiSourceId);
  auto sources = parse_json_setting(settings, keys::kAiSources);
  if (!sources || !sources->is_array()) return;
  const Json* found = nullptr;
  for (const Json& source : *sources) {
    if (source.is_object() && source.contains("id") && source["id"].is_string() &&
        trim_text(source["id"].get<std::string>()) == id) {
      found = &source;
      break;
    }
  }
  if (found == nullptr || !settings.is_object()) return;
  std::string endpoint = source_member(*found, "baseURL", "baseUrl");
  std::string key = source_member(*found, "apiKey", "key");
  std::string model = source_member(*found, "model", "modelName");
  settings[keys::kApiEndpoint] = endpoint;
  settings[keys::kApiKey] = key;
  settings[keys::kModelName] = model;
  if (json_text(settings, keys::kVideoApiKey).empty() && !key.empty()) settings[keys::kVideoApiKey] = key;
}

Json merge_settings_payload(const Json& stored, const Json& payload) {
  Json merged;
  if (stored.is_object()) {
    merged = stored;
    for (const auto& [key, value] : payload.items()) {
      if (key == keys::kAuthSession) continue;
      merged[key] = value;
    }
  } else {
    merged = payload;
  }
  sync_default_source_settings(merged);
  if (auto model = json_non_empty_string(payload, keys::kModelName)) merged[keys::kModelName] = *model;
  synchronise_routes(merged, payload);
  bool touches_model = false;
  for (std::string_view key : kModelChoiceKeys) touches_model = touches_model || has_key(payload, key);
  if (touches_model && !merged.contains(keys::kAiModelDefaultsInitializedAt))
    merged[keys::kAiModelDefaultsInitializedAt] = now_millis_text();
  merged[keys::kVisualIndexEnabled] = true;
  merged[keys::kVideoAnalysisEnabled] = true;
  return merged;
}

bool payload_touches_visual_index(const Json& payload) {
  if (!payload.is_object()) return false;
  if (auto enabled = json_bool_member(payload, keys::kVisualIndexEnabled)) return *enabled;
  for (const auto& [key, value] : payload.items()) {
    if (starts_with(key, "visual_index_")) return true;
  }
  return false;
}

Status check_settings_payload(const Json& payload) {
  if (!payload.is_object()) return Error{"settings payload must be a JSON object"};
  if (json_value_nesting(payload) > kMaxSettingsNesting)
    return Error{"settings payload is nested more than " + std::to_string(kMaxSettingsNesting) +
                 " levels deep, which the stored settings cannot hold"};
  for (const CredentialUrlSetting& setting : kCredentialUrlKeys) {
    auto it = payload.find(setting.key);
    if (it == payload.end() || it->is_null()) continue;
    if (!it->is_string()) return Error{std::string(setting.label) + "必须是文本"};
    std::string url = trim_text(it->get<std::string>());
    if (!url.empty() && !is_safe_credential_url(url))
      return Error{std::string(setting.label) + "只接受 https:// 地址，或本机的 http://127.0.0.1 地址，未保存"};
  }
  return ok_status();
}

namespace {

// The settings change as stored: the active space, the settings before and
// after it, and whether it ended the official session.
struct SettingsSaved {
  std::string space_id;
  Json before;
  Json after;
  bool official_session_ended = false;
};

// Whether the settings, with the payload's official address, would ask
// another official service than `settings` do.
bool moves_official_service(const Json& settings, const Json& merged) {
  return resolve_official_base_url(settings) != resolve_official_base_url(merged);
}

// The workspace folder the settings name, kept as one text however it is
// spelled (`workspace_setting_text`); a relative one (already stored, the
// save refuses a new one) stays as it is.
void keep_workspace_setting_as_one_folder(Json& settings) {
  if (!settings.is_object()) return;
  auto dir = settings.find(keys::kWorkspaceDir);
  if (dir == settings.end() || !dir->is_string()) return;
  if (auto kept = workspace_setting_text(dir->get_ref<const std::string&>()); kept.ok()) *dir = *kept;
}

// Whether the payload names another workspace folder than `settings` do.
bool moves_workspace_base(const Json& settings, const Json& payload) {
  auto named = payload.find(keys::kWorkspaceDir);
  if (named == payload.end()) return false;
  Json probe = settings.is_object() ? settings : Json::object();
  probe[keys::kWorkspaceDir] = *named;
  keep_workspace_setting_as_one_folder(probe);
  return !paths_equal_normalized(workspace_base_dir(settings), workspace_base_dir(probe));
}

Result<SettingsSaved> change_settings_in_store(AppState& state, const Json& payload) {
  using Saved = Result<SettingsSaved>;
  ZARVO_TRY_ASSIGN(Saved saved, change_store(state, [&](AppStore& store) -> StoreChange<Saved> {
                     Json& settings = store_settings(store);
                     Json restored = restore_masked_secrets(payload, settings);
                     // A key no part of the app reads is refused, whoever sends it;
                     // one the settings already hold with this value changes nothing.
                     if (auto unknown = unknown_settings_keys(settings, restored); !unknown.empty())
                       return {Error{unknown_settings_text(unknown)}, false};
                     // A value out of its key's type or range too.
                     if (auto refused = settings_value_refusal(settings, restored)) return {Error{*refused}, false};
                     keep_workspace_setting_as_one_folder(restored);
                     Json merged = merge_settings_payload(settings, restored);
                     normalize_model_settings(merged);
                     // Settings whose model configuration file could not be
                     // read back are refused before anything changes.
                     if (auto storable = check_model_config_storable(merged); !storable.ok())
                       return {std::move(storable).take_error(), false};
                     // The session is the old service's: its tokens never go to
                     // the new address, and the account view shows no account of
                     // it as signed in there.
                     bool ended = false;
                     if (moves_official_service(settings, merged) &&
                         (has_official_login(settings) ||
                          has_official_login(settings_with_auth_state(state, settings)))) {
                       clear_official_session_settings(merged);
                       ended = true;
                     }
                     Json before = settings;
                     settings = std::move(merged);
                     return {SettingsSaved{store_active_space_id(store), std::move(before), settings, ended}, true};
                   }));
  return saved;
}

bool same_member(const Json* a, const Json* b) { return (!a && !b) || (a && b && *a == *b); }

// Puts back what the change replaced, key by key; a key changed again since
// keeps its newer value.
bool undo_settings_change(Json& current, const Json& before, const Json& after) {
  if (!current.is_object()) return false;
  std::vector<std::string> names;
  for (const Json* side : {&before, &after})
    if (side->is_object())
      for (const auto& [name, value] : side->items()) names.push_back(name);
  bool changed = false;
  for (const std::string& name : names) {
    const Json* was = find_member(before, name);
    const Json* made = find_member(after, name);
    if (same_member(was, made) || !same_member(find_member(current, name), made)) continue;
    if (was) current[name] = *was;
    else current.erase(name);
    changed = true;
  }
  return changed;
}

}  // namespace

Result<std::pair<std::string, Json>> save_settings_in_store(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(SettingsSaved saved, change_settings_in_store(state, payload));
  return std::pair{std::move(saved.space_id), std::move(saved.after)};
}

Result<Json> db_save_settings(AppState& state, const Json& payload) {
  ZARVO_TRY_STATUS(check_settings_payload(payload));
  ZARVO_TRY_ASSIGN(auto before, read_settings_and_active_space(state));
  auto earlier_root = active_space_workspace_root(before.first, before.second);
  // A workspace folder that moves leaves no memory files behind the store's
  // lists (a take-back that could not be written to them): they are written
  // while the lists are still the folder's, or nothing changes.
  // The memory changes under way finish first, in the folder they were made
  // in; those made meanwhile wait for the move.
  std::optional<SpaceLeaving> leaving_space;
  if (moves_workspace_base(before.first, payload)) leaving_space.emplace(state);
  if (leaving_space)
    if (Status memories = write_memory_files_left_behind(state); !memories.ok())
      return Error{"当前空间的记忆未能写入空间目录，未更换工作区：" + memories.error()};

  // A new official address ends the old service's session. The runtime lets
  // go of its tokens before the address changes, and the generation moves,
  // so neither a request made meanwhile nor a flow begun earlier carries
  // them to the new address or brings them back.
  bool leaving_service = false;
  if (auto address = payload.find(keys::kOfficialBaseUrl); address != payload.end()) {
    Json probe = before.first.is_object() ? before.first : Json::object();
    probe[keys::kOfficialBaseUrl] = *address;
    leaving_service = moves_official_service(before.first, probe) &&
                      has_official_login(settings_with_auth_state(state, before.first));
  }
  if (leaving_service) {
    log_official_auth_text(state, "logout-request", "official address changed");
    if (auto moved = advance_auth_generation(state, "official-address-change"); !moved.ok())
      return std::move(moved).take_error();
    (void)logout_auth_runtime(state);
  }
  // Whatever this save ends with, the runtime follows the stored session.
  auto follow_stored_session = [&] {
    if (!leaving_service) return;
    if (auto stored = read_app_settings(state); stored.ok()) (void)sync_auth_runtime_from_settings(state, *stored);
  };

  auto changed = change_settings_in_store(state, payload);
  if (!changed.ok()) {
    follow_stored_session();
    return std::move(changed).take_error();
  }
  SettingsSaved saved = std::move(changed).value();
  const std::string& space_id = saved.space_id;
  const Json& settings = saved.after;
  register_secrets_in(settings);
  // A save answered as failed is taken back out of the store, so no later
  // write of the store keeps it.
  auto undo = [&](AppStore& store) { return undo_settings_change(store_settings(store), saved.before, saved.after); };
  // The model configuration file follows the settings as they stand again.
  auto restore_config = [&] {
    if (auto restored = read_app_settings(state); restored.ok())
      (void)save_model_config_file(state.store_path, *restored);
  };
  if (auto written = save_model_config_file(state.store_path, settings); !written.ok()) {
    (void)edit_store(state, undo);
    restore_config();
    follow_stored_session();
    return std::move(written).take_error();
  }
  // The refresh reports its own changes; the save does not depend on it.
  (void)refresh_official_default_models(state, "settings-model-defaults-repair");
  auto refreshed = refresh_workspace_root(state, settings, space_id);
  if (!refreshed.ok()) {
    // A workspace folder that cannot be opened (another program uses it)
    // is not kept.
    (void)edit_store(state, undo);
    restore_config();
    follow_stored_session();
    return std::move(refreshed).take_error();
  }
  const std::filesystem::path root = *refreshed;
  // A changed workspace folder takes effect here: the store's workspace
  // collections become the new root's.
  // What the store alone holds of the root left goes into its folders
  // first.
  const bool root_moved = !earlier_root.ok() || !paths_equal_normalized(earlier_root.value(), root);
  if (root_moved) {
    std::optional<SpaceListsKept> kept;
    if (earlier_root.ok()) {
      // The folder left is written while this program holds it again (the
      // move let go of it): another program that took it meanwhile keeps it.
      Status held = claim_workspace_root(earlier_root.value());
      auto written = held.ok() ? keep_space_lists_in_folders(state, earlier_root.value())
                               : Result<SpaceListsKept>(std::move(held).take_error());
      if (!written.ok()) {
        (void)edit_store(state, undo);
        restore_config();
        (void)refresh_workspace_root(state, before.first, before.second);
        follow_stored_session();
        return std::move(written).take_error();
      }
      kept = std::move(written).value();
      keep_only_workspace_root(root);
    }
    ZARVO_TRY_STATUS(switch_active_space(state, load_workspace_snapshot(state, root), kept ? &*kept : nullptr));
  }
  // Session-less runtimes pick up the new settings before anyone is told.
  (void)warm_runtime_prompts(state, default_warm_modes());
  // Success means the settings are on the disk. A workspace folder that
  // never got there is left again: the program goes back to the folder it
  // was in, whose collections come back with the setting in one section.
  if (Status stored = wait_for_store_saved(state, kTypedChangeSaveLimit); !stored.ok()) {
    if (root_moved && earlier_root.ok() && refresh_workspace_root(state, before.first, before.second).ok()) {
      WorkspaceSnapshot earlier = load_workspace_snapshot(state, earlier_root.value());
      const std::filesystem::path earlier_base = workspace_base_dir(before.first);
      (void)edit_store(state, [&](AppStore& store) {
        const bool undone = undo(store);
        // Unless the setting changed again since.
        if (!paths_equal_normalized(workspace_base_dir(store_settings(store)), earlier_base)) return undone;
        apply_workspace_snapshot(store, std::move(earlier));
        return true;
      });
    } else {
      (void)edit_store(state, undo);
    }
    restore_config();
    follow_stored_session();
    return std::move(stored).take_error();
  }
  follow_stored_session();
  const bool signed_out = saved.official_session_ended || leaving_service;
  if (signed_out) emit_session_updated(std::nullopt);
  emit_event("settings:updated", Json{{"updatedAt", now_millis_text()}});
  if (payload_touches_visual_index(payload)) check_visual_backfill(state, "settings-visual-index");
  Json answer{{"success", true}};
  if (signed_out) answer["officialSignedOut"] = true;
  return answer;
}

}  // namespace zarvo
