// One "memory:add" through its channel with 1,000, 10,000 and 100,000
// memories held (each with its "create" history entry), the index and the
// memory files already written. The store writer's quiet period is cut to
// 1 ms, so the figure is the add's own work (its wait for the store file's
// save included), not the writer's coalescing wait, which is the same at
// every size; the pending count is set back before each add, so no
// maintenance pass (a model call over every memory) runs in it. Beside it,
// at each size: the add's steps but the store save (the change in the store,
// the memory files, the index), the whole "catalog.json" written once (the
// floor while the catalog is one file), the store file's save alone, and the
// three files an add rewrites whole written once, one after the other and
// all at once as an add writes them (the floor of its bytes).
// As shipped, too: the add with the store writer's own timing (no hook) and
// the pending count left as the adds make it, so every fifth add runs the
// maintenance pass, with no reachable model (its address refuses) and with a
// reachable one (the tests' scripted provider on 127.0.0.1, answering at
// once): their medians and slowest adds.
// Every figure is the median of its runs; the last entry reports the growth
// of the medians from 1,000 memories.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "bench_files.h"
#include "bench_stores.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "memory/memory_change_operations.h"
#include "core/atomic_file.h"
#include "helpers/file_utils.h"
#include "memory/maintenance_status_file.h"
#include "memory/memory_changes.h"
#include "memory/memory_files.h"
#include "memory/memory_index.h"
#include "support/fake_provider.h"
#include "helpers/child_process.h"
#include "helpers/prompt_resources.h"
#include "json/json_parse.h"
#include "memory/memory_maintenance.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

const char* const kTopics[] = {"露营", "咖啡", "跑步", "摄影", "旅行", "阅读", "编程", "烹饪", "音乐", "园艺"};

UserMemoryRecord bench_memory(int i) {
  UserMemoryRecord m;
  m.id = "memory-" + std::to_string(1000000 + i);
  const std::string topic = kTopics[i % 10];
  m.content = "用户第" + std::to_string(i) + "条记录：周末喜欢" + topic + "，偏好 plan item " + std::to_string(i % 37);
  m.type = i % 3 == 0 ? "preference" : "fact";
  m.tags = {topic, "tag" + std::to_string(i % 50)};
  m.scope = "user";
  m.space_id = "default";
  m.source = Json{{"kind", "tool"}};
  m.confidence = 0.75;
  m.created_at = 1700000000000 + i;
  m.updated_at = m.created_at;
  m.status = "active";
  m.revision = 1;
  return m;
}

struct Fixture {
  std::unique_ptr<BenchFolder> home;  // first, so it goes after the state
  std::unique_ptr<AppState> state;
  fs::path folder;
};

// `model`: -1 the writer cut to 1 ms and no pass; 0 the writer as shipped
// and a model address that refuses; 1 as shipped with a model answering.
Fixture make_fixture(int count, int model = -1) {
  // A folder of this run's own: two runs at once must not clear each other's.
  auto home = std::make_unique<BenchFolder>("memory-add-" + std::to_string(count) +
                                            (model < 0 ? "" : "-" + std::to_string(model)));
  const fs::path dir = home->root;
  auto store = store_with_one_space(dir);
  store->memories.reserve(static_cast<size_t>(count) + 1024);
  for (int i = 0; i < count; ++i) {
    store->memories.push_back(bench_memory(i));
    MemoryHistoryRecord entry;
    entry.id = "memory-history-" + std::to_string(1000000 + i);
    entry.memory_id = store->memories.back().id;
    entry.origin_id = entry.memory_id;
    entry.action = "create";
    entry.after = record_to_value(store->memories.back());
    entry.timestamp = store->memories.back().created_at;
    store->memory_history.push_back(std::move(entry));
  }
  Fixture out;
  out.home = std::move(home);
  if (model >= 0) {
    static testing::FakeProvider provider;
    static const bool scripted = [] {
      provider.script({testing::FakeReply::json(testing::openai_json_answer(R"({"summary":"ok","actions":[]})"))});
      return true;
    }();
    (void)scripted;
    store->settings["api_endpoint"] = model == 1 ? provider.base_url() : "http://127.0.0.1:1/v1";
    store->settings["model_name"] = "bench-model";
    store->settings["api_key"] = "bench-key";
  }
  out.state = make_app_state(dir / "zarvo-state.json", std::move(store), dir / "workspace");
  if (model < 0) {
    out.state->store_writer->quiet_period = std::chrono::milliseconds(1);
    out.state->store_writer->longest_delay = std::chrono::milliseconds(1);
  }
  out.folder = memory_dir(*out.state).value();
  (void)sync_memory_index(*out.state);
  (void)write_memory_files(*out.state, with_store(*out.state, copy_memory_lists).value());
  // One add first: whatever is built on first use is built before timing.
  (void)memory_add(*out.state, Json{{"content", "预热"}});
  return out;
}

Fixture& fixture(int count, int model = -1) {
  static std::map<std::pair<int, int>, Fixture> fixtures;
  auto it = fixtures.find({count, model});
  if (it == fixtures.end()) it = fixtures.emplace(std::pair{count, model}, make_fixture(count, model)).first;
  return it->second;
}

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The medians by measure and size.
std::map<std::string, std::map<int, double>>& medians() {
  static std::map<std::string, std::map<int, double>> m;
  return m;
}

void keep_median(benchmark::State& state, const std::string& measure, int count, double value) {
  medians()[measure][count] = value;
  state.counters[measure + "_ms"] = value;
}

void no_pass_pending(Fixture& f) { (void)write_maintenance_status(*f.state, Json{{"pendingMutations", 0}}); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The milliseconds of the `n`th add of a benchmark through the channel.
double timed_add(Fixture& f, int n, benchmark::State& state) {
  Json payload{{"content", "新的记忆 " + std::to_string(n) + "：喜欢雪山露营"}, {"tags", Json::array({"露营"})}};
  const auto start = Clock::now();
  auto added = memory_add(*f.state, payload);
  const auto end = Clock::now();
  if (!added.ok()) state.SkipWithError(added.error().c_str());
  return ms_between(start, end);
}

void BM_MemoryAdd(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture& f = fixture(count);
  std::vector<double> took;
  int n = 0;
  for (auto _ : state) {
    no_pass_pending(f);
    took.push_back(timed_add(f, n++, state));
  }
  keep_median(state, "add", count, median(took));
}
BENCHMARK(BM_MemoryAdd)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(101)->Unit(benchmark::kMillisecond);

// The add as shipped: the writer's own timing, the pending count as the
// adds leave it (a pass every fifth add), no model reachable (arg 0) or one
// answering (arg 1).
void BM_MemoryAddAsShipped(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int model = static_cast<int>(state.range(1));
  Fixture& f = fixture(count, model);
  std::vector<double> took;
  int n = 0;
  for (auto _ : state) {
    took.push_back(timed_add(f, n++, state));
  }
  const std::string name = model == 0 ? "shipped_no_model" : "shipped_model";
  keep_median(state, name, count, median(took));
  state.counters[name + "_slowest_ms"] = *std::max_element(took.begin(), took.end());
}
BENCHMARK(BM_MemoryAddAsShipped)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

// The channel's steps but its wait for the store file's save: the change in
// the store, the memory files, the index.
void BM_MemoryAddSteps(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture& f = fixture(count);
  int n = 0;
  std::vector<double> store_ms, files_ms, index_ms, steps_ms;
  for (auto _ : state) {
    MemoryAddRequest request;
    request.content = "步骤记忆 " + std::to_string(n++) + "：喜欢雪山露营";
    const auto t0 = Clock::now();
    auto added = add_memory_locked(*f.state, std::nullopt, request);
    if (!added.ok()) state.SkipWithError(added.error().c_str());
    const auto t1 = Clock::now();
    auto written = write_memory_files(*f.state, added->copies);
    if (!written.ok()) state.SkipWithError(written.error().c_str());
    const auto t2 = Clock::now();
    auto indexed = update_memory_index(*f.state, {added->memory.id});
    if (!indexed.ok()) state.SkipWithError(indexed.error().c_str());
    const auto t3 = Clock::now();
    store_ms.push_back(ms_between(t0, t1));
    files_ms.push_back(ms_between(t1, t2));
    index_ms.push_back(ms_between(t2, t3));
    steps_ms.push_back(ms_between(t0, t3));
  }
  keep_median(state, "steps", count, median(steps_ms));
  keep_median(state, "store_change", count, median(store_ms));
  keep_median(state, "files", count, median(files_ms));
  keep_median(state, "index", count, median(index_ms));
}
BENCHMARK(BM_MemoryAddSteps)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(7)->Unit(benchmark::kMillisecond);

// The catalog's whole bytes written once, as an add must while it is one file.
void BM_CatalogWholeWrite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture& f = fixture(count);
  const std::string text = read_file_text(f.folder / "catalog.json").value();
  std::vector<double> took;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto written = write_file_atomic(f.folder / "catalog-floor.json", text);
    took.push_back(ms_between(start, Clock::now()));
    if (!written.ok()) state.SkipWithError(written.error().c_str());
  }
  keep_median(state, "catalog_floor", count, median(took));
  state.counters["catalog_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CatalogWholeWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The store file's save alone (it holds every memory and history entry too)
// after a change of one setting: the memory lists' texts are held, so what
// grows with the memories is the writing of the file's bytes.
void BM_StoreSave(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture& f = fixture(count);
  std::vector<double> took;
  int n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    (void)change_store(*f.state, [&](AppStore& s) {
      store_settings(s)["benchCounter"] = ++n;
      return 0;
    });
    auto saved = wait_for_store_saved(*f.state, kTypedChangeSaveLimit);
    took.push_back(ms_between(start, Clock::now()));
    if (!saved.ok()) state.SkipWithError(saved.error().c_str());
  }
  keep_median(state, "store_save", count, median(took));
}
BENCHMARK(BM_StoreSave)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The three files an add rewrites whole, as they now stand, each with the
// name beside it that a floor measure writes.
std::vector<std::pair<fs::path, std::string>> floor_files(Fixture& f) {
  (void)wait_for_store_saved(*f.state, kTypedChangeSaveLimit);
  const fs::path store = f.state->store_path;
  return {{store.parent_path() / "store-floor.json", read_file_text(store).value()},
          {f.folder / "catalog-floor.json", read_file_text(f.folder / "catalog.json").value()},
          {f.folder / "history-floor.json", read_file_text(f.folder / "history.json").value()}};
}

// The bytes an add must write while the files keep their forms: the store
// file, "catalog.json" and "history.json", each written whole once, one after
// the other.
void BM_WrittenBytesFloor(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture& f = fixture(count);
  const std::vector<std::pair<fs::path, std::string>> files = floor_files(f);
  std::vector<double> took;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const auto& [path, text] : files)
      if (auto written = write_file_atomic(path, text); !written.ok()) state.SkipWithError(written.error().c_str());
    took.push_back(ms_between(start, Clock::now()));
  }
  keep_median(state, "bytes_floor", count, median(took));
  double bytes = 0;
  for (const auto& file : files) bytes += static_cast<double>(file.second.size());
  state.counters["written_bytes"] = bytes;
}
BENCHMARK(BM_WrittenBytesFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same three files written at once, each on a thread of its own, as an
// add writes them (the store file by the store writer, the catalog and the
// history by the add), the files they replace let go afterwards: the floor
// of an add while the files keep their forms.
void BM_WrittenBytesAtOnce(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture& f = fixture(count);
  const std::vector<std::pair<fs::path, std::string>> files = floor_files(f);
  std::vector<double> took;
  for (auto _ : state) {
    // The files replaced are let go after the time is taken, as an add does.
    std::vector<ReplacedFileHold> replaced;
    for (const auto& file : files) replaced.emplace_back(file.first);
    const auto start = Clock::now();
    std::vector<Status> written(files.size());
    {
      std::vector<std::jthread> writers;
      for (size_t i = 0; i < files.size(); ++i)
        writers.emplace_back([&, i] { written[i] = write_file_atomic(files[i].first, files[i].second); });
    }
    took.push_back(ms_between(start, Clock::now()));
    replaced.clear();
    for (const auto& w : written)
      if (!w.ok()) state.SkipWithError(w.error().c_str());
  }
  keep_median(state, "at_once_floor", count, median(took));
}
BENCHMARK(BM_WrittenBytesAtOnce)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MemoryAddGrowth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(medians().size());
  for (auto& [measure, by_size] : medians()) {
    if (!by_size.count(1000) || by_size[1000] <= 0) continue;
    if (by_size.count(10000)) state.counters[measure + "_10k/1k"] = by_size[10000] / by_size[1000];
    if (by_size.count(100000)) state.counters[measure + "_100k/1k"] = by_size[100000] / by_size[1000];
  }
}
BENCHMARK(BM_MemoryAddGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);


// The least a maintenance pass does for its model call, as the pass's own
// reference: the same prompt from the store's memories as they stand (no
// copies; the same template, each placeholder filled in one pass and the
// inserted lists looked through once for the later names, which they would
// fill), the same request body written once, sent on curl's input to the
// same address, and the answer read. None when the model call fails, as it
// does at the refused address.
void floor_pass(Fixture& f, benchmark::State& state) {
  const std::string template_text =
      read_prompt_resource("runtime/memory/maintenance_manager.txt").value_or(std::string());
  std::string url, key, model;
  std::vector<std::pair<std::string, std::string>> values;
  (void)with_store(*f.state, [&](const AppStore& store) {
    const Json& settings = store_settings(store);
    url = settings.value("api_endpoint", std::string()) + "/chat/completions";
    key = settings.value("api_key", std::string());
    model = settings.value("model_name", std::string());
    const auto& memories = store_list<UserMemoryRecord>(store);
    const auto& history = store_list<MemoryHistoryRecord>(store);
    std::string active = "[", archived = "[";
    size_t active_count = 0, archived_count = 0;
    for (const auto& m : memories) {
      const bool is_archived = m.status && *m.status == "archived";
      if (!is_archived && m.status && *m.status != "active") continue;
      std::string& out = is_archived ? archived : active;
      if ((is_archived ? archived_count : active_count)++ > 0) out += ',';
      write_json_newline_indent(out, 1);
      write_record_text(out, m, 1);
    }
    for (std::string* list : {&active, &archived}) {
      if (list->size() == 1) *list = "[]";
      else {
        write_json_newline_indent(*list, 0);
        *list += ']';
      }
    }
    const size_t from = history.size() > kMaintenanceHistoryEntries ? history.size() - kMaintenanceHistoryEntries : 0;
    std::string entries = "[";
    for (size_t i = from; i < history.size(); ++i) {
      if (i > from) entries += ',';
      write_json_newline_indent(entries, 1);
      write_record_text(entries, history[i], 1);
    }
    if (entries.size() == 1) entries = "[]";
    else {
      write_json_newline_indent(entries, 0);
      entries += ']';
    }
    values = {{"trigger_reason", "manual"},
              {"current_date", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count())},
              {"pending_mutation_count", "0"},
              {"active_memory_count", std::to_string(active_count)},
              {"archived_memory_count", std::to_string(archived_count)},
              {"history_count", std::to_string(history.size() - from)},
              {"recent_conversations_count", "0"},
              {"active_memories_json", std::move(active)},
              {"archived_memories_json", std::move(archived)},
              {"history_json", std::move(entries)},
              {"recent_conversations_json", "[]"}};
    return 0;
  });
  // One pass over the template; then each inserted list looked through for
  // the names after its own.
  std::string prompt;
  for (size_t at = 0; at < template_text.size();) {
    bool filled = false;
    if (template_text[at] == '{')
      for (const auto& [name, value] : values) {
        const std::string placeholder = "{{" + name + "}}";
        if (template_text.compare(at, placeholder.size(), placeholder) == 0) {
          prompt += value;
          at += placeholder.size();
          filled = true;
          break;
        }
      }
    if (!filled) prompt += template_text[at++];
  }
  size_t later_names = 0;
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = i + 1; j < values.size(); ++j)
      if (values[i].second.find("{" + values[j].first + "}") != std::string::npos) ++later_names;
  benchmark::DoNotOptimize(later_names);
  std::string body = R"({"messages":[{"content":)";
  write_json_string(body,
                    "You are the background long-term memory maintenance manager for Zarvo. Output strict JSON only.");
  body += R"(,"role":"system"},{"content":)";
  write_json_string(body, prompt);
  body += R"(,"role":"user"}],"model":)";
  write_json_string(body, model);
  body += R"(,"response_format":{"type":"json_object"},"stream":false})";
  ChildProcessRequest child;
  child.argv = {"curl",
                "-q",
                "-sS",
                "-X",
                "POST",
                "-H",
                "Content-Type: application/json",
                "-H",
                "Authorization: Bearer " + key,
                "--data-binary",
                "@-",
                "-w",
                "\n%{http_code}",
                url};
  child.stdin_bytes = std::move(body);
  auto out = run_child_process(child);
  if (!out.ok()) return state.SkipWithError(out.error().c_str());
  if (!out->success()) return;
  const std::string& reply = out->stdout_bytes;
  auto parsed = parse_bounded_json(std::string_view(reply).substr(0, reply.rfind('\n')));
  if (!parsed.ok()) return state.SkipWithError("the floor's answer is no JSON");
  benchmark::DoNotOptimize(parse_bounded_json((*parsed)["choices"][0]["message"]["content"].get<std::string>()));
}

// A pass ("manual", so no back-off skips it) against its floor, in turns in
// the same run: with no model reachable (arg 0: the refused address) and
// with the scripted model answering (arg 1, no actions).
void BM_MaintenancePass(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int model = static_cast<int>(state.range(1));
  Fixture& f = fixture(count, model);
  std::vector<double> pass_ms, floor_ms;
  for (auto _ : state) {
    auto start = Clock::now();
    (void)run_memory_maintenance(*f.state, "manual");
    pass_ms.push_back(ms_between(start, Clock::now()));
    start = Clock::now();
    floor_pass(f, state);
    floor_ms.push_back(ms_between(start, Clock::now()));
  }
  const double pass = median(pass_ms), floor = median(floor_ms);
  state.counters["pass_ms"] = pass;
  state.counters["floor_ms"] = floor;
  state.counters["pass/floor"] = floor > 0 ? pass / floor : 0;
}
BENCHMARK(BM_MaintenancePass)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
