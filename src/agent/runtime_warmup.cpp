// The runtime warm-up and the hand-out of a warmed entry.
#include "agent/runtime_warmup.h"

#include <optional>
#include <utility>

#include "agent/runtime_system_prompt.h"
#include "app_state/app_state.h"
#include "app_state/session_file_names.h"
#include "app_state/workspace.h"
#include "core/runtime.h"
#include "helpers/time_ids.h"
#include "llm_transport/turn_model_settings.h"
#include "logging/host_log.h"

namespace zarvo {
namespace {

constexpr const char* kPoisonedWarmLock = "poisoned lock: another task failed inside";

int64_t warm_clock() { return std::max<int64_t>(now_millis(), 0); }

// The settings key as kept: its SHA-256, since the key holds the API key and
// the sign-in session in clear.
Result<std::string> current_warm_key(AppState& state) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  auto root = workspace_root(state);
  std::string root_text = root.ok() ? root.value().string() : std::string(".");
  return sha256_hex_prefix(model_settings_cache_key(root_text, settings), 64);
}

Status warm_under_key(AppState& state, const std::vector<std::string>& modes, const std::string& key) {
  std::vector<RuntimeWarmEntry> entries;
  for (const std::string& mode : modes) {
    RuntimePrompt prompt = build_runtime_system_prompt(state, mode, std::nullopt, /*skip_warmed=*/true);
    RuntimeWarmEntry entry;
    entry.mode = mode;
    entry.system_prompt = std::move(prompt.system_prompt);
    entry.context_bundle = std::move(prompt.summary);
    if (mode == "wander") entry.model_config = Json{{"runtimeMode", "wander"}};
    entry.warmed_at = warm_clock();
    entries.push_back(std::move(entry));
  }
  auto stored = state.runtime_warm->state.with([&](RuntimeWarmState& warm) {
    warm.settings_key = key;
    warm.last_warmed_at = warm_clock();
    for (RuntimeWarmEntry& entry : entries) warm.entries[entry.mode] = std::move(entry);
  });
  if (!stored.ok()) return Error{kPoisonedWarmLock};
  return ok_status();
}

// The mode's entry when it was warmed under `key`.
Result<std::optional<RuntimeWarmEntry>> entry_under_key(AppState& state, const std::string& mode,
                                                        const std::optional<std::string>& key) {
  auto found = state.runtime_warm->state.with([&](RuntimeWarmState& warm) -> std::optional<RuntimeWarmEntry> {
    if (key && warm.settings_key != *key) return std::nullopt;
    auto it = warm.entries.find(mode);
    if (it == warm.entries.end()) return std::nullopt;
    return it->second;
  });
  if (!found.ok()) return Error{kPoisonedWarmLock};
  return std::move(found).value();
}

}  // namespace

const std::vector<std::string>& default_warm_modes() {
  static const std::vector<std::string> modes = {"wander", "torvane", "team"};
  return modes;
}

Status warm_runtime_prompts(AppState& state, const std::vector<std::string>& modes) {
  ZARVO_TRY_ASSIGN(std::string key, current_warm_key(state));
  return warm_under_key(state, modes, key);
}

void start_runtime_warmup(AppState& state) {
  spawn_blocking_in(state.detached_work, [&state] {
    if (auto warmed = warm_runtime_prompts(state, default_warm_modes()); !warmed.ok())
      log_trace(state, "runtime.warmup_failed: " + warmed.error());
  });
}

Result<RuntimeWarmEntry> warm_runtime_entry(AppState& state, const std::string& runtime_mode) {
  ZARVO_TRY_ASSIGN(std::string key, current_warm_key(state));
  ZARVO_TRY_ASSIGN(std::optional<RuntimeWarmEntry> current, entry_under_key(state, runtime_mode, key));
  if (current) return std::move(*current);
  ZARVO_TRY_STATUS(warm_runtime_prompts(state, {runtime_mode}));
  ZARVO_TRY_ASSIGN(std::optional<RuntimeWarmEntry> warmed, entry_under_key(state, runtime_mode, std::nullopt));
  if (warmed) return std::move(*warmed);
  return Error{"未找到预热的 runtime: " + runtime_mode};
}

}  // namespace zarvo
