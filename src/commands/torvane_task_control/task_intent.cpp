#include "commands/torvane_task_control/task_intent.h"

#include <array>
#include <string_view>
#include <utility>

#include "app_state/store_save.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "json/json_depth.h"

namespace zarvo {

namespace {

// Target key, then its aliases in order of preference.
struct AliasRule {
  std::string_view target;
  std::array<std::string_view, 2> aliases;
};

constexpr auto kAliasRules = std::to_array<AliasRule>({
    {"cron", {"schedule", ""}},
    {"goal", {"description", ""}},
    {"prompt", {"message", "description"}},
    {"actionType", {"type", ""}},
});

void complete_from_aliases(Json& object) {
  for (const AliasRule& rule : kAliasRules) {
    if (object.contains(std::string(rule.target))) continue;
    for (std::string_view alias : rule.aliases) {
      if (alias.empty()) continue;
      auto found = object.find(std::string(alias));
      if (found == object.end()) continue;
      object[std::string(rule.target)] = *found;
      break;
    }
  }
}

bool has_text(const std::optional<std::string>& text) { return text && !is_blank(*text); }

void fill_if_blank(std::string& field, std::string_view fallback) {
  if (is_blank(field)) field = std::string(fallback);
}

}  // namespace

Status check_task_metadata_size(const Json& metadata) {
  if (json_value_nesting(metadata) > kMaxStoredJsonNesting) return make_error("任务数据过深或过大");
  if (json_compact_text(metadata).size() > kMaxTaskMetadataBytes) return make_error("任务数据过深或过大");
  return {};
}

Result<TaskIntentSchema> parse_task_intent(const Json& payload) {
  Json working;
  auto wrapped = payload.is_object() ? payload.find("intent") : payload.end();
  if (payload.is_object() && wrapped != payload.end() && wrapped->is_object()) working = *wrapped;
  else working = payload;
  if (working.is_object()) {
    complete_from_aliases(working);
    if (auto metadata = working.find("metadata"); metadata != working.end()) {
      if (Status fits = check_task_metadata_size(*metadata); !fits.ok()) return std::move(fits).take_error();
    }
  } else if (working.is_array() && working.size() == 23) {
    if (Status fits = check_task_metadata_size(working.back()); !fits.ok()) return std::move(fits).take_error();
  }

  auto read = deserialize_task_intent_schema(working);
  if (!read.ok()) return make_error("invalid task intent: " + read.error());
  TaskIntentSchema intent = std::move(*read);
  // Every road to a task (the panel's form, a draft, an agent's tool) is
  // held to the bounds of its texts here, before anything is stored.
  ZARVO_TRY_STATUS(check_text_bound(trim_view(intent.name), "任务名称"));
  ZARVO_TRY_STATUS(check_long_text(intent.prompt, "任务提示词"));
  ZARVO_TRY_STATUS(check_long_text(intent.goal, "任务目标"));
  ZARVO_TRY_STATUS(check_long_text(intent.objective, "长周期目标"));
  ZARVO_TRY_STATUS(check_long_text(intent.step_prompt, "每轮提示词"));

  if (is_blank(intent.kind)) intent.kind = intent.objective || intent.step_prompt ? "long_cycle" : "scheduled";
  bool long_cycle = intent.kind == "long_cycle";
  fill_if_blank(intent.name, long_cycle ? "长周期任务" : "定时任务");
  fill_if_blank(intent.owner_scope, "manual:torvane");
  fill_if_blank(intent.action_type, long_cycle ? "long_cycle" : "torvane_prompt");

  if (!long_cycle) {
    if (!has_text(intent.prompt) && !has_text(intent.goal)) return make_error("scheduled 任务至少需要 prompt 或 goal");
  } else {
    if (!has_text(intent.objective)) return make_error("long_cycle 需要 objective");
    if (!has_text(intent.step_prompt)) return make_error("long_cycle 需要 stepPrompt");
  }
  return intent;
}

}  // namespace zarvo
