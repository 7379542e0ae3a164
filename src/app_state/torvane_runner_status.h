// The torvane runner's status view: every field of the runner state but its
// projects, with the scheduled and long-cycle tasks keyed by id (a later task
// of the same id wins). The "torvane:runner-status" event and channel carry
// it; it costs the tasks, never the projects. Its text can be kept between
// builds (`RunnerStatusTexts`): each task's text is made again only when the
// task changed, so a view of thousands of tasks of which one changed costs a
// comparison per task and the copy of the texts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/torvane_records.h"

namespace zarvo {

Json torvane_runner_status_json(const TorvaneStateRecord& runner);

// One task list's member of the view: the tasks its texts were made from
// (in their order), each one's member text (its id, then its text), and the
// positions written (sorted by id, the later of equal ids); the view's text
// is written from them.
template <class Task>
struct KeptTaskTexts {
  std::vector<Task> tasks;
  std::vector<std::string> texts;
  std::vector<uint32_t> written;
};

// The view's text as last built. Its own lock guards it.
struct RunnerStatusTexts {
  std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
  std::shared_ptr<const std::string> text;
  // The members beside the tasks that `text` shows, and their text.
  Json members_value;
  std::string members;
  // The generation of the runner state (app_state/app_store.h) that `text`
  // shows, when it was built through the store's overload; 0 otherwise.
  uint64_t generation = 0;
  KeptTaskTexts<TorvaneScheduledTaskRecord> scheduled;
  KeptTaskTexts<TorvaneLongCycleTaskRecord> long_cycle;
  // The scheduled tasks (by position) that changed alone, each told, from
  // runner state generation `told_from` to `told_to`: a view built at the
  // first and asked for at the second looks at those tasks alone.
  uint64_t told_from = 0;
  uint64_t told_to = 0;
  std::vector<size_t> told_tasks;
};

// A scheduled task at `position` changed alone, the runner state's
// generation moving from `before` to `after` (the store's told change).
void note_runner_task_told(RunnerStatusTexts& kept, uint64_t before, uint64_t after, size_t position);
// The runner state's own members changed, none of its tasks, the generation
// moving from `before` to `after`: a view asked for then looks at the told
// tasks and the members alone.
void note_runner_members_told(RunnerStatusTexts& kept, uint64_t before, uint64_t after);

// The compact text of `torvane_runner_status_json(runner)`, from what `kept`
// holds: the texts of the tasks that changed since made again, the rest
// copied; the same text again when nothing in the view changed.
std::shared_ptr<const std::string> torvane_runner_status_text(const TorvaneStateRecord& runner,
                                                              RunnerStatusTexts& kept);
// The same, where `generation` numbers the runner state as it stands (every
// changeable access to it draws a new one): the kept text is given again
// without looking at a task when it shows that generation.
std::shared_ptr<const std::string> torvane_runner_status_text(const TorvaneStateRecord& runner, RunnerStatusTexts& kept,
                                                              uint64_t generation);

}  // namespace zarvo
