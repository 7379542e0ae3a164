#include "commands/torvane_task_control/task_view_cache.h"

#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/job_definition_generation.h"
#include "app_state/store_lists.h"
#include "json/json_prewritten.h"

namespace zarvo {

TorvaneTaskViewCache& torvane_task_view_cache(AppState& state) {
  static std::mutex making;
  std::lock_guard lock(making);
  if (!state.torvane_task_views) state.torvane_task_views = std::make_shared<TorvaneTaskViewCache>();
  return *state.torvane_task_views;
}

namespace {

bool same_latest(const std::optional<TorvaneJobExecutionRecord>& kept, const TorvaneJobExecutionRecord* latest) {
  if (!kept || !latest) return !kept && !latest;
  return same_execution_view_fields(*kept, *latest);
}

// Gives each definition of the store a kept view of its id not yet given to
// another (a store may hold two of one id), else an empty place. Views of
// definitions that are gone are dropped.
void align_kept_views(const BoxedList<TorvaneJobDefinitionRecord>& definitions, std::vector<KeptTaskView>& views) {
  const bool aligned = views.size() == definitions.size() && [&] {
    for (size_t i = 0; i < views.size(); ++i)
      if (views[i].definition.id != definitions[i].id) return false;
    return true;
  }();
  if (aligned) return;
  std::unordered_multimap<std::string_view, size_t> by_id;
  by_id.reserve(views.size());
  for (size_t i = 0; i < views.size(); ++i)
    if (views[i].made) by_id.emplace(views[i].definition.id, i);
  std::vector<KeptTaskView> placed(definitions.size());
  for (size_t i = 0; i < definitions.size(); ++i) {
    auto found = by_id.find(definitions[i].id);
    if (found == by_id.end()) continue;
    placed[i] = std::move(views[found->second]);
    by_id.erase(found);
  }
  views = std::move(placed);
}

}  // namespace

Json torvane_task_list_kept(const AppStore& store, const TaskListFilter& filter, KeptTaskViews& kept) {
  ++kept.lists;
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  const uint64_t generation = job_definition_generation(store);
  if (kept.aligned_at != generation || kept.views.size() != definitions.size()) {
    align_kept_views(definitions, kept.views);
    kept.aligned_at = generation;
  }
  // The texts stay where they are until the answer is written: the places
  // do not move during the pass, and each text is replaced only before this
  // list reads it.
  std::vector<std::string_view> texts;
  texts.reserve(kept.views.size());
  for_each_listed_task(
      store, filter,
      [&](const TorvaneJobDefinitionRecord& definition, size_t position, const TorvaneJobExecutionRecord* latest) {
        KeptTaskView& view = kept.views[position];
        const bool same_definition = view.made && (view.checked_at == generation || view.definition == definition);
        if (!same_definition || !same_latest(view.latest, latest)) {
          // The view is made from the kept copies, so it shows exactly what
          // the next list compares.
          view.made = true;
          view.definition = definition;
          view.latest = latest ? std::optional(execution_view_fields(*latest)) : std::nullopt;
          view.text = json_compact_text(torvane_task_view(view.definition, view.latest ? &*view.latest : nullptr));
          ++kept.views_made;
        }
        view.checked_at = generation;
        texts.push_back(view.text);
      });
  return torvane_task_list_answer(prewritten_json_array(texts), texts.size());
}

}  // namespace zarvo
