// The knowledge tool's line search (a Search without an index) over a
// generated library of real-looking text, against `grep -ri` of the same
// files run as a child in the same process, with the tool's own limits and
// its walk of the scope's files. Each run reports the ratio.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "bench_files.h"
#include "tools/knowledge_search/knowledge_line_search.h"
#include "tools/knowledge_search/knowledge_paths.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFiles = 2000;
constexpr size_t kFileBytes = 24 * 1024;

// Lines of English prose, long and short, one in eight of them Chinese or
// mixed, and a rare word in a few files.
std::string library_text(std::mt19937& random, size_t bytes, bool rare) {
  static const char* latin[] = {"the",     "content", "brand",   "schedule", "posting", "audience",  "campaign",
                                "Tuesday", "video",   "caption", "a",        "of",      "and",       "Weekly",
                                "to",      "with",    "notes",   "Reach",    "post",    "engagement"};
  static const char* chinese[] = {"发布", "品牌", "内容", "受众", "每周", "视频", "标题", "，", "。"};
  std::string out;
  while (out.size() < bytes) {
    const size_t count = random() % 5 == 0 ? 2 + random() % 4 : 8 + random() % 30;
    const bool cjk = random() % 8 == 0;
    for (size_t i = 0; i < count; ++i) {
      if (cjk && random() % 3 != 0) {
        out += chinese[random() % std::size(chinese)];
        continue;
      }
      out += latin[random() % std::size(latin)];
      out += ' ';
    }
    if (rare && random() % 97 == 0) out += random() % 2 ? "Zyxquartz " : "鹦鹉螺计划 ";
    out += '\n';
  }
  return out;
}

struct Library {
  BenchFolder folder{"line-search"};
  std::vector<KnowledgeFileEntry> files;
  Library() {
    std::mt19937 random(11);
    for (size_t i = 0; i < kFiles; ++i) {
      const std::string name = "notes/" + std::to_string(i % 40) + "/file-" + std::to_string(i) + ".md";
      write_bench_file(folder.root / name, library_text(random, kFileBytes, i % 50 == 0));
      files.push_back(KnowledgeFileEntry{folder.root / name, name});
    }
  }
};

Library& library() {
  static Library shared;
  return shared;
}

// `grep -ri -n QUERY ROOT`, its output thrown away: the wall time.
double grep_seconds(const std::string& query) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execlp("grep", "grep", "-r", "-i", "-n", query.c_str(), library().folder.root.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The tool's own limits: at most 100 hits, snippets of 220 characters. A
// query with fewer hits than that reads every file, as grep does.
constexpr size_t kToolLimit = 100;
constexpr size_t kToolSnippet = 220;

void BM_LineSearchAgainstGrep(benchmark::State& state, const char* query) {
  Library& lib = library();
  auto pattern = compile_knowledge_pattern("**/*");
  if (!pattern.ok()) {
    state.SkipWithError(pattern.error().c_str());
    return;
  }
  double ours = 0;
  double grep = 0;
  size_t hits = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto files = sorted_knowledge_files(lib.folder.root, *pattern);
    hits = files.ok() ? search_knowledge_lines(lib.folder.root, *files, query, kToolLimit, kToolSnippet).size() : 0;
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    grep += grep_seconds(query);
    state.ResumeTiming();
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["grep_ms"] = grep * 1000 / static_cast<double>(state.iterations());
  state.counters["ratio_to_grep"] = ours / grep;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileBytes));
}

BENCHMARK_CAPTURE(BM_LineSearchAgainstGrep, rare_word, "zyxquartz")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_LineSearchAgainstGrep, rare_chinese, "鹦鹉螺计划")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(BM_LineSearchAgainstGrep, absent_word, "Quenchwater")->Unit(benchmark::kMillisecond)->MinTime(2);
// Stops at the tool's limit, long before grep's whole read: shown, not compared.
BENCHMARK_CAPTURE(BM_LineSearchAgainstGrep, common_word_to_the_limit, "posting")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

}  // namespace
}  // namespace zarvo
