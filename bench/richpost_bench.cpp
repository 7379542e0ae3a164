// The rich-post reflow at real size: `reflow_package_content` of a post of
// 1,000 paragraphs (content map, pagination, page plan, one page file a
// page, layout page) against `write_text_file` of the same page files'
// bytes, and a save with an edit near the end (pages rewritten from the
// changed one on) against a whole layout of the same edit, as a ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_files.h"
#include "commands/manuscripts/richpost_reflow.h"
#include "helpers/file_utils.h"

namespace {

using namespace zarvo;
namespace fs = std::filesystem;

constexpr int kParagraphs = 1000;

std::string post_markdown(const std::string& late_word = "") {
  std::string text = "# A long walk\n\n";
  for (int i = 0; i < kParagraphs; ++i) {
    if (i % 50 == 0) text += "## Part " + std::to_string(i / 50 + 1) + "\n\n";
    text += "Paragraph " + std::to_string(i) + (i == kParagraphs - 5 ? late_word : "") +
            ": we walked along the river, 走过桥，看见远处的山。The light changed, and we stopped to write it down.";
    if (i % 7 == 0) text += " **A note** kept for later, with a `code` mark.";
    text += "\n\n";
  }
  return text;
}

struct RichpostHome {
  RichpostHome() : folder("richpost") {
    setenv("HOME", (folder.root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.root / "home" / ".config").c_str(), 1);
    package = folder.root / "workspace" / "manuscripts" / "walk.zpost";
    write_bench_file(package / "manifest.json", R"({"packageKind": "post", "title": "A long walk"})");
    markdown = post_markdown();
    write_bench_file(package / "content.md", markdown);
    // One reflow first: the page files the reference writes.
    if (!reflow_package_content(nullptr, package, "walk.zpost", std::nullopt).ok()) std::abort();
    for (const auto& entry : fs::directory_iterator(package / "pages"))
      pages.emplace_back(entry.path().filename().string(), read_utf8_file(entry.path()).value_or(""));
    plain = folder.root / "plain-pages";
    fs::create_directories(plain);
  }
  BenchFolder folder;
  fs::path package, plain;
  std::string markdown;
  std::vector<std::pair<std::string, std::string>> pages;
};

RichpostHome& home() {
  static RichpostHome once;
  return once;
}

void BM_RichpostReflow1000Paragraphs(benchmark::State& run) {
  RichpostHome& h = home();
  for (auto _ : run) benchmark::DoNotOptimize(reflow_package_content(nullptr, h.package, "walk.zpost", std::nullopt));
  run.counters["pages"] = static_cast<double>(h.pages.size());
}
BENCHMARK(BM_RichpostReflow1000Paragraphs)->Unit(benchmark::kMillisecond);

void BM_WriteTextFileOfThePages(benchmark::State& run) {
  RichpostHome& h = home();
  size_t bytes = 0;
  for (const auto& page : h.pages) bytes += page.second.size();
  for (auto _ : run)
    for (const auto& [name, text] : h.pages) benchmark::DoNotOptimize(write_text_file(h.plain / name, text));
  run.counters["pages"] = static_cast<double>(h.pages.size());
  run.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteTextFileOfThePages)->Unit(benchmark::kMillisecond);

// Each round saves the post twice with an edit near the end, alternating
// two texts: once as it comes (the pages before the edit are kept), once
// with the first page file's time moved, which makes the save lay out every
// page again.
void BM_EditNearTheEndAgainstWholeLayout(benchmark::State& run) {
  RichpostHome& h = home();
  const std::string texts[2] = {post_markdown(" (edited)"), post_markdown(" (edited again)")};
  const fs::path first_page = h.package / "pages" / "page-001.html";
  using Clock = std::chrono::steady_clock;
  double edit_seconds = 0;
  double whole_seconds = 0;
  size_t rounds = 0;
  for (auto _ : run) {
    for (int turn = 0; turn < 2; ++turn) {
      Clock::time_point start = Clock::now();
      if (!reflow_package_content(nullptr, h.package, "walk.zpost", texts[turn]).ok()) std::abort();
      edit_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    for (int turn = 0; turn < 2; ++turn) {
      Clock::time_point start = Clock::now();
      fs::last_write_time(first_page, fs::last_write_time(first_page) - std::chrono::seconds(1));
      if (!reflow_package_content(nullptr, h.package, "walk.zpost", texts[turn]).ok()) std::abort();
      whole_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    rounds += 2;
  }
  run.counters["edit_ms"] = 1000 * edit_seconds / static_cast<double>(rounds);
  run.counters["whole_ms"] = 1000 * whole_seconds / static_cast<double>(rounds);
  run.counters["edit_over_whole"] = edit_seconds / whole_seconds;
}
BENCHMARK(BM_EditNearTheEndAgainstWholeLayout)->Unit(benchmark::kMillisecond);

}  // namespace
