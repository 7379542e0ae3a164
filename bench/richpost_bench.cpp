// The rich-post reflow at real size: `reflow_package_content` of a post of
// 1,000 paragraphs (content map, pagination, page plan, one page file a
// page, layout page) against `write_text_file` of the same page files'
// bytes, and a save with an edit near the start, in the middle and near the
// end (laid out and written from the changed page on) against a whole layout
// of the same edit, as a ratio; and "manuscripts:save" of an edit of the last
// paragraph of a post of 1,000 paragraphs against the same edit of a post of
// 10, in the same run, beside writing the whole files such a save rewrites.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/workspace.h"
#include "bench_files.h"
#include "commands/dispatch.h"
#include "manuscripts/richpost_pages/richpost_reflow.h"
#include "helpers/file_utils.h"

namespace {

using namespace zarvo;
namespace fs = std::filesystem;

constexpr int kParagraphs = 1000;

std::string post_markdown(int edited = -1, const std::string& word = "", int paragraphs = kParagraphs) {
  std::string text = "# A long walk\n\n";
  for (int i = 0; i < paragraphs; ++i) {
    if (i % 50 == 0) text += "## Part " + std::to_string(i / 50 + 1) + "\n\n";
    text += "Paragraph " + std::to_string(i) + (i == edited ? word : "") +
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

// Each round saves the post twice with an edit at paragraph `where`,
// alternating two texts: once as it comes (what lies before the edit is
// kept), once in a copy of the package as it stood, at a path no save has
// seen yet, which lays out every page as after a start of the app.
void BM_EditAgainstWholeLayout(benchmark::State& run) {
  RichpostHome& h = home();
  const int where = static_cast<int>(run.range(0));
  const std::string texts[2] = {post_markdown(where, " (edited)"), post_markdown(where, " (edited again)")};
  using Clock = std::chrono::steady_clock;
  double edit_seconds = 0;
  double whole_seconds = 0;
  size_t rounds = 0;
  static int copies = 0;
  for (auto _ : run) {
    for (int turn = 0; turn < 2; ++turn) {
      const fs::path copy = h.folder.root / "copies" / std::to_string(copies++) / "walk.zpost";
      fs::create_directories(copy.parent_path());
      fs::copy(h.package, copy, fs::copy_options::recursive);
      Clock::time_point start = Clock::now();
      if (!reflow_package_content(nullptr, h.package, "walk.zpost", texts[turn]).ok()) std::abort();
      edit_seconds += std::chrono::duration<double>(Clock::now() - start).count();
      start = Clock::now();
      if (!reflow_package_content(nullptr, copy, "walk.zpost", texts[turn]).ok()) std::abort();
      whole_seconds += std::chrono::duration<double>(Clock::now() - start).count();
      fs::remove_all(copy.parent_path());
    }
    rounds += 2;
  }
  run.counters["edit_ms"] = 1000 * edit_seconds / static_cast<double>(rounds);
  run.counters["whole_ms"] = 1000 * whole_seconds / static_cast<double>(rounds);
  run.counters["edit_over_whole"] = edit_seconds / whole_seconds;
}
// The paragraph edited: near the start, in the middle, near the end.
BENCHMARK(BM_EditAgainstWholeLayout)->ArgName("paragraph")->Arg(2)->Arg(500)->Arg(995)->Unit(benchmark::kMillisecond);

// Two posts in one workspace, of 10 and of 1,000 paragraphs, each saved
// through the channel with its last paragraph edited, alternating two texts;
// the ratio is the long post's save over the short one's.
struct SaveHome {
  SaveHome() : folder("richpost-save") {
    setenv("HOME", (folder.root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.root / "home" / ".config").c_str(), 1);
    state = make_app_state(folder.root / "zarvo-state.json", std::make_unique<AppStore>(), folder.root / "workspace");
    const fs::path root = *workspace_manuscripts_dir(*state);
    for (const auto& [name, paragraphs] : {std::pair{"short.zpost", 10}, std::pair{"long.zpost", kParagraphs}}) {
      write_bench_file(root / name / "manifest.json", R"({"packageKind": "post", "title": "A long walk"})");
      write_bench_file(root / name / "content.md", post_markdown(-1, "", paragraphs));
      const Json payload = {{"path", name}, {"content", post_markdown(-1, "", paragraphs)}};
      if (!dispatch_ipc_channel(*state, "manuscripts:save", payload).ok()) std::abort();
    }
  }
  BenchFolder folder;
  std::unique_ptr<AppState> state;
};

void BM_SaveLastParagraph1000Against10(benchmark::State& run) {
  static SaveHome h;
  using Clock = std::chrono::steady_clock;
  const Json payloads[2][2] = {{{{"path", "short.zpost"}, {"content", post_markdown(9, " (edited)", 10)}},
                                {{"path", "short.zpost"}, {"content", post_markdown(9, " (edited again)", 10)}}},
                               {{{"path", "long.zpost"}, {"content", post_markdown(kParagraphs - 1, " (edited)")}},
                                {{"path", "long.zpost"},
                                 {"content", post_markdown(kParagraphs - 1, " (edited again)")}}}};
  auto cpu_now = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  };
  double seconds[2] = {0, 0};
  double cpu[2] = {0, 0};
  size_t rounds = 0;
  for (auto _ : run) {
    for (int turn = 0; turn < 2; ++turn) {
      for (int post = 0; post < 2; ++post) {
        const Clock::time_point start = Clock::now();
        const double cpu_start = cpu_now();
        if (!dispatch_ipc_channel(*h.state, "manuscripts:save", payloads[post][turn]).ok()) std::abort();
        cpu[post] += cpu_now() - cpu_start;
        seconds[post] += std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    rounds += 2;
  }
  // The floor a save of these files allows: the whole files the save
  // rewrites (text, content map, page plan, layout, manifest), written as
  // they now stand with write_text_file, the short post's against the long,
  // in time and in processor time.
  const fs::path root = *workspace_manuscripts_dir(*h.state);
  double floor_seconds[2] = {0, 0};
  double floor_cpu[2] = {0, 0};
  for (int post = 0; post < 2; ++post) {
    const fs::path package = root / (post == 0 ? "short.zpost" : "long.zpost");
    const fs::path scratch = h.folder.root / "floor" / std::to_string(post);
    fs::create_directories(scratch);
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name :
         {"content.md", "content-map.json", "richpost-page-plan.json", "layout.html", "manifest.json"})
      files.emplace_back(name, read_utf8_file(package / name).value_or(""));
    for (size_t round = 0; round < rounds; ++round) {
      const Clock::time_point start = Clock::now();
      const double cpu_start = cpu_now();
      for (const auto& [name, text] : files)
        if (!write_text_file(scratch / name, text).ok()) std::abort();
      floor_cpu[post] += cpu_now() - cpu_start;
      floor_seconds[post] += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  run.counters["floor_10_ms"] = 1000 * floor_seconds[0] / static_cast<double>(rounds);
  run.counters["floor_1000_ms"] = 1000 * floor_seconds[1] / static_cast<double>(rounds);
  run.counters["floor_1000_over_10"] = floor_seconds[1] / floor_seconds[0];
  run.counters["floor_cpu_1000_over_10"] = floor_cpu[1] / floor_cpu[0];
  run.counters["save_10_ms"] = 1000 * seconds[0] / static_cast<double>(rounds);
  run.counters["save_1000_ms"] = 1000 * seconds[1] / static_cast<double>(rounds);
  run.counters["1000_over_10"] = seconds[1] / seconds[0];
  run.counters["cpu_10_ms"] = 1000 * cpu[0] / static_cast<double>(rounds);
  run.counters["cpu_1000_ms"] = 1000 * cpu[1] / static_cast<double>(rounds);
  run.counters["cpu_1000_over_10"] = cpu[1] / cpu[0];
}
BENCHMARK(BM_SaveLastParagraph1000Against10)->Unit(benchmark::kMillisecond);

}  // namespace
