// Store load and save with 10,000 sessions of 20 messages each, against the
// time to write the same bytes with one plain write (the I/O floor); and a
// save after one new message against a full save of that store.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench_stores.h"
#include "app_state/app_store.h"
#include "app_state/session_store.h"
#include "app_state/store_load.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

AppStore big_store() { return store_with_sessions(10000, 20); }

fs::path bench_dir() {
  fs::path dir = fs::temp_directory_path() / "zarvo-store-bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "Zarvo");
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  return dir / "Zarvo" / "zarvo-state.json";
}

const AppStore& shared_store() {
  static AppStore s = big_store();
  return s;
}

void BM_PersistStore(benchmark::State& state) {
  fs::path path = bench_dir();
  const AppStore& s = shared_store();
  for (auto _ : state) benchmark::DoNotOptimize(persist_app_store(path, s).ok());
}
BENCHMARK(BM_PersistStore)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LoadStore(benchmark::State& state) {
  fs::path path = bench_dir();
  (void)persist_app_store(path, shared_store());
  for (auto _ : state) benchmark::DoNotOptimize(load_app_store(path).chat_sessions.size());
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->Iterations(3);

// Serialising and reading the whole store text with every row inside it.
void BM_SerializeFullText(benchmark::State& state) {
  const AppStore& s = shared_store();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = serialize_app_store(s);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_SerializeFullText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadFullText(benchmark::State& state) {
  std::string text = serialize_app_store(shared_store());
  for (auto _ : state) benchmark::DoNotOptimize(read_app_store_json(text).ok());
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadFullText)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same bytes as the store text written once, plainly.
void BM_PlainWriteFloor(benchmark::State& state) {
  fs::path path = bench_dir();
  std::string text = serialize_app_store(shared_store());
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_PlainWriteFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// A full save: every session file, artifacts file and the index written into
// an empty data folder.
void BM_FullSessionSave(benchmark::State& state) {
  const AppStore& s = shared_store();
  for (auto _ : state) {
    state.PauseTiming();
    fs::path path = bench_dir();
    state.ResumeTiming();
    benchmark::DoNotOptimize(persist_app_store(path, s).ok());
  }
}
BENCHMARK(BM_FullSessionSave)->Unit(benchmark::kMillisecond)->Iterations(2);

// The save after one new message in one session of a saved store, the
// session named as changed as the store-change pattern names it: only that
// session's files, the index and the store file change.
void BM_SaveAfterOneNewMessage(benchmark::State& state) {
  fs::path path = bench_dir();
  AppStore s = shared_store();
  (void)persist_app_store(path, s);
  clear_session_changes(s);
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ChatMessageRecord msg;
    msg.id = "message-new-" + std::to_string(n++);
    msg.session_id = s.chat_sessions[5000].id;
    msg.role = "user";
    msg.content = "one more";
    msg.created_at = "1700000000999";
    session_rows_for_change<ChatMessageRecord>(s, msg.session_id).push_back(std::move(msg));
    state.ResumeTiming();
    benchmark::DoNotOptimize(persist_store_changes(path, s).ok());
  }
}
BENCHMARK(BM_SaveAfterOneNewMessage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace zarvo
