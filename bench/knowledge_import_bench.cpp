// Importing one text note into a knowledge folder of 5,000 notes, against
// one read of that folder's notes. The import reads the folder for the
// store's first fill, for the reload that announces the note and, with
// events, for the catalog refresh; the note folder reader keeps parsed
// folders, so those reads parse only the note that changed. Argument 0 runs
// with nothing kept (every read parses every folder), 1 as the program runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_save.h"
#include "bench_files.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "knowledge/knowledge_event_context.h"
#include "workspace/knowledge_folder_readers.h"
#include "workspace/note_folder_cache.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

struct BenchKnowledge {
  BenchKnowledge() {
    knowledge = root / "workspace" / "knowledge";
    for (int i = 0; i < 5000; ++i) {
      std::string n = std::to_string(i);
      fs::path folder = knowledge / "redbook" / ("knowledge-note-" + n);
      write_bench_file(
          folder / "meta.json",
          R"({"id":"knowledge-note-)" + n + R"(","type":"webpage","captureKind":"webpage","title":"Note )" + n +
              R"(","author":"Ann","sourceUrl":"https://example.com/posts/)" + n +
              R"(","sourceDomain":"example.com","tags":["travel","food"],"images":[],"cover":null,"stats":{"likes":3,"collects":null},"transcriptionStatus":null,"createdAt":"17000000)" +
              n + R"("})");
      write_bench_file(folder / "content.md", "A captured page of ordinary length about travel and food #travel " + n);
    }
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->settings = Json::object();
    state = make_app_state(root / "zarvo-state.json", std::move(store), root / "workspace");
    // Folders written within the settle time are parsed every time; a real
    // library is older than that.
    std::this_thread::sleep_for(note_folder_settle_time() + std::chrono::milliseconds(100));
  }
  BenchFolder folder{"knowledge"};
  const fs::path root = folder.root;
  fs::path knowledge;
  std::unique_ptr<AppState> state;
};

BenchKnowledge& bench_knowledge() {
  static BenchKnowledge folder;
  return folder;
}

// Argument 0: nothing is kept between reads; 1: unchanged folders are kept.
struct KeptFolders {
  explicit KeptFolders(int64_t keep) {
    forget_note_folders();
    if (!keep) set_note_folder_settle_time(std::chrono::hours(24 * 365 * 100));
  }
  ~KeptFolders() { set_note_folder_settle_time(std::chrono::seconds(2)); }
};

void discard_event(std::string_view, const Json&) {}

void BM_LoadPlatformNoteRecords5000(benchmark::State& st) {
  BenchKnowledge& folder = bench_knowledge();
  KeptFolders kept(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(load_platform_note_records(folder.knowledge));
}
BENCHMARK(BM_LoadPlatformNoteRecords5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument 0 or 1 as above; the second, 1: with events, so the catalog is
// refreshed as after an import in the window.
void BM_ImportOneTextNoteInto5000(benchmark::State& st) {
  BenchKnowledge& folder = bench_knowledge();
  KeptFolders kept(st.range(0));
  const KnowledgeEventContext events{&discard_event};
  const KnowledgeEventContext* context = st.range(1) ? &events : nullptr;
  int n = 0;
  for (auto _ : st) {
    KnowledgeEntryIngestRequest request;
    request.kind = "text";
    request.content.title = "Bench note " + std::to_string(n);
    request.content.text = "A typed excerpt #bench";
    auto answer = ingest_knowledge_entry(context, *folder.state, request);
    if (!answer.ok()) st.SkipWithError(answer.error().c_str());
    st.PauseTiming();
    std::error_code ec;
    fs::remove_all(folder.knowledge / "redbook" / ("knowledge-Bench note " + std::to_string(n)), ec);
    ++n;
    st.ResumeTiming();
  }
  // The imports' store changes are written now, while the process still
  // runs: a write left to the exit would find its libraries gone and put
  // files back into the removed folder.
  wait_for_store_writer(*folder.state, kStoreExitWaitLimit);
}
BENCHMARK(BM_ImportOneTextNoteInto5000)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
