// The torvane runner's status view and its event text on a runner state with
// 2,000 projects (50 orchestration outputs each) and 200 tasks, against the
// JSON of the 200 tasks alone: the view must cost the tasks, not the projects.
#include <benchmark/benchmark.h>

#include "app_state/torvane_runner_status.h"
#include "json/json_write.h"
#include "records/torvane_records.h"

namespace zarvo {
namespace {

TorvaneStateRecord large_runner() {
  TorvaneStateRecord runner = default_torvane_state();
  for (int i = 0; i < 100; ++i) {
    TorvaneScheduledTaskRecord t;
    t.id = "task-" + std::to_string(i);
    t.name = "定时任务 " + std::to_string(i);
    t.mode = "interval";
    t.prompt = "整理本周的选题和数据复盘，写成简报";
    t.interval_minutes = 60;
    t.created_at = t.updated_at = "1800000000000";
    runner.scheduled_tasks.push_back(std::move(t));
    TorvaneLongCycleTaskRecord c;
    c.id = "cycle-" + std::to_string(i);
    c.name = "长周期任务 " + std::to_string(i);
    c.objective = "连续十轮打磨一组小红书图文";
    c.step_prompt = "推进下一轮";
    c.total_rounds = 10;
    c.created_at = c.updated_at = "1800000000000";
    runner.long_cycle_tasks.push_back(std::move(c));
  }
  Json outputs = Json::array();
  for (int k = 0; k < 50; ++k)
    outputs.push_back(Json{{"roleId", "copy_agent"},
                           {"summary", "第 " + std::to_string(k) + " 份产出"},
                           {"artifact", std::string(200, 'x')}});
  for (int i = 0; i < 2000; ++i) {
    TorvaneProjectRecord p;
    p.id = "torvane-project:run-" + std::to_string(i);
    p.goal = "小红书图文 " + std::to_string(i);
    p.status = "completed";
    p.metadata = Json{{"source", "torvane-orchestrator"}, {"orchestrationOutputs", outputs}};
    p.updated_at = std::to_string(1800000000000 + i);
    runner.projects.push_back(std::move(p));
  }
  return runner;
}

const TorvaneStateRecord& runner() {
  static const TorvaneStateRecord value = large_runner();
  return value;
}

void BM_StatusView(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(torvane_runner_status_json(runner()));
}
BENCHMARK(BM_StatusView)->Unit(benchmark::kMicrosecond);

// What the event sends: the view written as text.
void BM_StatusEvent(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json_compact_text(torvane_runner_status_json(runner())));
}
BENCHMARK(BM_StatusEvent)->Unit(benchmark::kMicrosecond);

// The floor: the 200 tasks' JSON and its text, nothing else.
void BM_TasksJsonAlone(benchmark::State& state) {
  for (auto _ : state) {
    Json tasks = Json::array();
    for (const auto& t : runner().scheduled_tasks) tasks.push_back(record_to_value(t));
    for (const auto& t : runner().long_cycle_tasks) tasks.push_back(record_to_value(t));
    benchmark::DoNotOptimize(json_compact_text(tasks));
  }
}
BENCHMARK(BM_TasksJsonAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zarvo
