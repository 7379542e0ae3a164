// Importing one text note into a knowledge folder of 5,000 notes, against
// one read of that folder's notes: the import reads the folder twice (the
// store's first fill and the reload that announces the note), so it should
// stay within a few reads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "knowledge/knowledge_entry_ingest.h"
#include "workspace/knowledge_folder_readers.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct BenchKnowledge {
  BenchKnowledge() {
    std::string pattern = (fs::temp_directory_path() / "zarvo-knowledge-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    knowledge = root / "workspace" / "knowledge";
    for (int i = 0; i < 5000; ++i) {
      std::string n = std::to_string(i);
      fs::path folder = knowledge / "redbook" / ("knowledge-note-" + n);
      write(folder / "meta.json",
            R"({"id":"knowledge-note-)" + n + R"(","type":"webpage","captureKind":"webpage","title":"Note )" + n +
                R"(","author":"Ann","sourceUrl":"https://example.com/posts/)" + n +
                R"(","sourceDomain":"example.com","tags":["travel","food"],"images":[],"cover":null,"stats":{"likes":3,"collects":null},"transcriptionStatus":null,"createdAt":"17000000)" +
                n + R"("})");
      write(folder / "content.md", "A captured page of ordinary length about travel and food #travel " + n);
    }
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->settings = Json::object();
    state = make_app_state(root / "zarvo-state.json", std::move(store), root / "workspace");
  }
  ~BenchKnowledge() {
    state.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  fs::path knowledge;
  std::unique_ptr<AppState> state;
};

BenchKnowledge& bench_knowledge() {
  static BenchKnowledge folder;
  return folder;
}

void BM_LoadPlatformNoteRecords5000(benchmark::State& st) {
  BenchKnowledge& folder = bench_knowledge();
  for (auto _ : st) benchmark::DoNotOptimize(load_platform_note_records(folder.knowledge));
}
BENCHMARK(BM_LoadPlatformNoteRecords5000)->Unit(benchmark::kMillisecond);

void BM_ImportOneTextNoteInto5000(benchmark::State& st) {
  BenchKnowledge& folder = bench_knowledge();
  int n = 0;
  for (auto _ : st) {
    KnowledgeEntryIngestRequest request;
    request.kind = "text";
    request.content.title = "Bench note " + std::to_string(n);
    request.content.text = "A typed excerpt #bench";
    auto answer = ingest_knowledge_entry(nullptr, *folder.state, request);
    if (!answer.ok()) st.SkipWithError(answer.error().c_str());
    st.PauseTiming();
    std::error_code ec;
    fs::remove_all(folder.knowledge / "redbook" / ("knowledge-Bench note " + std::to_string(n)), ec);
    ++n;
    st.ResumeTiming();
  }
}
BENCHMARK(BM_ImportOneTextNoteInto5000)->Unit(benchmark::kMillisecond);

}  // namespace
