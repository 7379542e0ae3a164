// The task center's views kept between lists: each definition's view as a
// pre-written value (json/json_prewritten.h), kept with copies of the
// definition and of its latest execution's view fields that it was made
// from, and reused while the store still holds both unchanged. A list of
// thousands of unchanged tasks then costs the pass over the executions, the
// comparisons and a copy of each view's text, not a tree of each view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/torvane_task_control/task_views.h"
#include "core/lock.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"

namespace zarvo {

struct KeptTaskView {
  // False until a view is made for this place.
  bool made = false;
  TorvaneJobDefinitionRecord definition;
  // Only the view fields (execution_view_fields); none without an execution.
  std::optional<TorvaneJobExecutionRecord> latest;
  // The view's compact text.
  std::string text;
  // The definitions' generation (app_state/job_definition_generation.h) at
  // which `definition` was last found equal to the definition at this place:
  // while the store still shows it, the definition is not compared again.
  uint64_t checked_at = 0;
};

struct KeptTaskViews {
  // One place per definition of the store, in the store's order as the last
  // list found it; a list that finds the ids moved (a definition added or
  // deleted) first moves each kept view to its definition's new place.
  std::vector<KeptTaskView> views;
  // The definitions' generation the places were last aligned at.
  uint64_t aligned_at = 0;
  uint64_t lists = 0;
  // How many views the lists built: what they cost beyond the comparisons.
  uint64_t views_made = 0;
};

// Beside the store, taken only while the store lock is held (the store lock
// first), so views are compared against the store they are listed from.
struct TorvaneTaskViewCache {
  Guarded<KeptTaskViews> kept{broken_lock_text("torvane task views")};
};

// The state's cache, made on first use.
TorvaneTaskViewCache& torvane_task_view_cache(AppState& state);

// The list's answer with its items one pre-written array of the views'
// texts: a kept view where its definition and latest execution agree with
// the kept copies (the definition taken as agreeing while the definitions'
// generation is the one it was last found equal at), else a view built and
// kept anew. Views of definitions no longer in the store are
// dropped. The caller holds the store and the cache.
Json torvane_task_list_kept(const AppStore& store, const TaskListFilter& filter, KeptTaskViews& kept);

}  // namespace zarvo
