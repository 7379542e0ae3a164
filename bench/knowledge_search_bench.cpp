// An indexed knowledge Search of a source of 100,000 blocks against the
// block search alone in the same run: the tool adds the anchors, the evidence
// pack and the retrieval run to what the block search finds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_writers.h"
#include "tools/knowledge_search/knowledge_tool.h"

namespace {

namespace fs = std::filesystem;
using namespace zarvo;

constexpr int kBlocks = 100000;
const char* const kWords[] = {"contract", "notice", "party", "term", "lease", "payment", "damages", "clause",
                              "court",    "appeal", "statute", "evidence", "witness", "liability", "breach", "tenant"};

struct BenchIndex {
  BenchIndex() {
    std::string pattern = (fs::temp_directory_path() / "zarvo-knowledge-search-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    docs = root / "docs";
    fs::create_directories(docs);
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->settings = Json::object();
    DocumentKnowledgeSourceRecord source;
    source.id = "bench-src";
    source.name = "Bench";
    source.root_path = docs.string();
    store->document_sources.push_back(source);
    state = make_app_state(root / "zarvo-state.json", std::move(store), root / "workspace");
    std::vector<DocumentBlockRecord> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
      DocumentBlockRecord b;
      const std::string n = std::to_string(i);
      b.block_id = "blk-" + n;
      b.document_id = "doc-" + std::to_string(i / 20);
      b.source_id = "bench-src";
      b.source_name = "Bench";
      b.root_path = docs.string();
      b.relative_path = "file-" + std::to_string(i / 20) + ".md";
      b.absolute_path = (docs / b.relative_path).string();
      b.block_type = "paragraph";
      b.block_index = i % 20;
      b.line_start = 1;
      b.line_end = 2;
      std::string text;
      for (int w = 0; w < 24; ++w) text += std::string(kWords[(i * 7 + w * 3) % 16]) + (w % 8 == 7 ? ". " : " ");
      text += "item " + n + ".";
      b.text = text;
      b.normalized_text = text;
      b.updated_at = "2026-01-01T00:00:00Z";
      blocks.push_back(std::move(b));
    }
    if (!replace_source_blocks(*state, "bench-src", blocks).ok()) std::abort();
    if (!replace_source_citation_anchors(*state, "bench-src", build_citation_anchors(blocks)).ok()) std::abort();
  }
  ~BenchIndex() {
    state.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root, docs;
  std::unique_ptr<AppState> state;
};

BenchIndex& bench_index() {
  static BenchIndex index;
  return index;
}

void BM_BlockSearchAlone100k(benchmark::State& st) {
  BenchIndex& index = bench_index();
  BlockSearchRequest request;
  request.source_id = "bench-src";
  request.query = "contract breach";
  request.path_matches = [](std::string_view) { return true; };
  request.limit = 20;
  for (auto _ : st) {
    auto hits = search_document_blocks(*index.state, request);
    if (!hits.ok()) st.SkipWithError(hits.error().c_str());
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_BlockSearchAlone100k)->Unit(benchmark::kMillisecond);

void BM_KnowledgeSearchIndexed100k(benchmark::State& st) {
  BenchIndex& index = bench_index();
  const Json arguments{{"sourceId", "bench-src"}, {"query", "contract breach"}, {"retrievalMode", "lexical"}};
  for (auto _ : st) {
    auto answer = knowledge_search(*index.state, std::nullopt, arguments);
    if (!answer.ok()) st.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_KnowledgeSearchIndexed100k)->Unit(benchmark::kMillisecond);

}  // namespace
