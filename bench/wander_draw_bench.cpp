// "wander:get-random" at real size: 10,000 knowledge notes with a knowledge
// catalog that holds a block for each of them, drawn through the channel,
// against reading the same 10,000 notes out of the store alone, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app_state/store_access.h"
#include "bench_app_state.h"
#include "commands/dispatch.h"
#include "helpers/sqlite_statement.h"
#include "knowledge_index/schema.h"
#include "records/knowledge_records.h"

namespace {

using namespace zarvo;

constexpr int kNotes = 10000;

struct WanderHome {
  WanderHome() {
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    for (int i = 0; i < kNotes; ++i) {
      KnowledgeNoteRecord note;
      note.id = "note-" + std::to_string(i);
      note.title = "笔记标题 " + std::to_string(i);
      note.content = "一条用于漫步基准的笔记内容，讲的是小店定价、评论区和开店第一周的经历。";
      note.created_at = std::to_string(1700000000000LL + i);
      store->knowledge_notes.push_back(std::move(note));
    }
    home = std::make_unique<BenchAppState>(std::move(store));
    AppState& state = *home->state;
    (void)ensure_knowledge_catalog(state);
    auto root = knowledge_index_root(state);
    SqliteConnection db = open_database_file(*root / kKnowledgeCatalogFileName).value();
    (void)db.exec("BEGIN");
    SqliteStatement insert(db,
                           "INSERT INTO knowledge_document_blocks (block_id, document_id, source_id, root_path, "
                           "absolute_path, relative_path, block_index, line_start, line_end, text, normalized_text, "
                           "content_origin) VALUES (?1, ?1, ?2, '/r', '/r/a.png', 'a.png', 0, 1, 1, 'picture text', "
                           "'picture text', 'ocr')");
    for (int i = 0; i < kNotes; ++i) {
      std::string block = "block-" + std::to_string(i), source = "note-" + std::to_string(i);
      (void)insert.bind(1, block).bind(2, source).run();
    }
    (void)db.exec("COMMIT");
  }
  std::unique_ptr<BenchAppState> home;
};

WanderHome& wander_home() {
  static WanderHome once;
  return once;
}

void BM_WanderGetRandom(benchmark::State& run) {
  AppState& state = *wander_home().home->state;
  for (auto _ : run) benchmark::DoNotOptimize(dispatch_ipc_channel(state, "wander:get-random", nullptr));
}
BENCHMARK(BM_WanderGetRandom)->Unit(benchmark::kMillisecond);

void BM_ReadNotesAlone(benchmark::State& run) {
  AppState& state = *wander_home().home->state;
  for (auto _ : run)
    benchmark::DoNotOptimize(
        with_store(state, [](const AppStore& store) { return store_list<KnowledgeNoteRecord>(store); }));
}
BENCHMARK(BM_ReadNotesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
