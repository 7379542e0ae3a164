// The rich-post reflow at real size: `reflow_package_content` of a post of
// 2,000 paragraphs (content map, pagination, page plan, one page file a
// page, layout page) against `write_text_file` of the same page files'
// bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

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

constexpr int kParagraphs = 2000;

std::string post_markdown() {
  std::string text = "# A long walk\n\n";
  for (int i = 0; i < kParagraphs; ++i) {
    if (i % 50 == 0) text += "## Part " + std::to_string(i / 50 + 1) + "\n\n";
    text += "Paragraph " + std::to_string(i) +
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

void BM_RichpostReflow2000Paragraphs(benchmark::State& run) {
  RichpostHome& h = home();
  for (auto _ : run) benchmark::DoNotOptimize(reflow_package_content(nullptr, h.package, "walk.zpost", std::nullopt));
  run.counters["pages"] = static_cast<double>(h.pages.size());
}
BENCHMARK(BM_RichpostReflow2000Paragraphs)->Unit(benchmark::kMillisecond);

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

}  // namespace
