// Building and writing canonical documents for 2,000 Markdown files of
// 64 KiB, against only reading the same files and splitting them at line
// feeds: the builder's cost over the bare read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "document_parse/canonical_builder.h"
#include "file_refs/opened_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr size_t kFileBytes = 64 * 1024;

struct Corpus {
  Corpus() {
    std::string text;
    int line = 0;
    while (text.size() < kFileBytes) {
      if (line % 30 == 0) text += "## Section " + std::to_string(line / 30) + "\n\n";
      text += "Line " + std::to_string(line++) + " of a note about the knowledge index, 知识库 and its blocks.\n";
      if (line % 7 == 0) text += "\n";
    }
    text.resize(kFileBytes);
    for (int i = 0; i < kFiles; ++i) {
      auto path = root / ("notes/n" + std::to_string(i) + ".md");
      zarvo::write_bench_file(path, text);
      files.push_back(path);
    }
  }
  zarvo::BenchFolder folder{"canonical"};
  const fs::path root = folder.root;
  std::vector<fs::path> files;
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_ReadAndSplitLines(benchmark::State& state) {
  auto& c = corpus();
  for (auto _ : state) {
    size_t lines = 0;
    for (const auto& path : c.files) {
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      std::vector<std::string_view> split;
      std::string_view rest = text;
      while (!rest.empty()) {
        size_t nl = rest.find('\n');
        split.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
      }
      lines += split.size();
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kFileBytes));
}

void BM_BuildAndSerializeCanonicalDocuments(benchmark::State& state) {
  auto& c = corpus();
  zarvo::VisualIndexSettings visual;
  zarvo::DocumentParserSettings parsers;
  for (auto _ : state) {
    size_t bytes = 0;
    for (const auto& path : c.files) {
      // Opened as the indexer opens a file it walked, then parsed from that descriptor.
      auto opened = zarvo::open_regular_file(path);
      if (!opened.ok()) {
        state.SkipWithError("file not opened");
        return;
      }
      auto doc = zarvo::build_canonical_document("bench", c.root, path, *opened, visual, parsers);
      if (!doc.ok() || !doc.value()) {
        state.SkipWithError("no document");
        return;
      }
      bytes += zarvo::serialize_canonical_document(*doc.value()).value().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kFileBytes));
}

BENCHMARK(BM_ReadAndSplitLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndSerializeCanonicalDocuments)->Unit(benchmark::kMillisecond);

}  // namespace
