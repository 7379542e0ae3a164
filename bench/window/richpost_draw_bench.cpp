// Rich-post pages drawn per second: the window's page renderer (its
// offscreen web view, scheme and snapshot) drawing every page of a post,
// one after another, as the 图文 tab and an export ask it to. It needs a
// display (run it under xvfb-run); GTK's loop runs on a thread of its own,
// the renderer's callers wait on the benchmark's thread as the window's
// commands do on the blocking pool.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "../bench_files.h"
#include "manuscripts/richpost_pages/richpost_reflow.h"
#include "shell/gtk/main_loop.h"
#include "shell/gtk/richpost_page_renderer.h"

namespace {

using namespace zarvo;
namespace fs = std::filesystem;

constexpr int kParagraphs = 40;

std::string post_markdown() {
  std::string text = "# A long walk\n\n";
  for (int i = 0; i < kParagraphs; ++i) {
    if (i % 10 == 0) text += "## Part " + std::to_string(i / 10 + 1) + "\n\n";
    text +=
        "Paragraph " + std::to_string(i) +
        ": we walked along the river, 走过桥，看见远处的山。The light changed, and we stopped to write it down.\n\n";
  }
  return text;
}

struct DrawHome {
  DrawHome() : folder("richpost-draw") {
    setenv("HOME", (folder.root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.root / "home" / ".config").c_str(), 1);
    batch.package_dir = folder.root / "workspace" / "manuscripts" / "walk.zpost";
    write_bench_file(batch.package_dir / "manifest.json", R"({"packageKind": "post", "title": "A long walk"})");
    write_bench_file(batch.package_dir / "content.md", post_markdown());
    if (!reflow_package_content(nullptr, batch.package_dir, "walk.zpost", std::nullopt).ok()) std::abort();
    for (const auto& entry : fs::directory_iterator(batch.package_dir / "pages"))
      batch.page_files.push_back(entry.path());
    std::sort(batch.page_files.begin(), batch.page_files.end());
  }
  BenchFolder folder;
  RichpostRenderBatch batch;
};

void BM_RichpostPagesDrawn(benchmark::State& run) {
  static DrawHome home;
  for (auto _ : run) {
    auto pictures = render_richpost_pages_offscreen(home.batch);
    if (!pictures.ok()) {
      run.SkipWithError(pictures.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(pictures);
  }
  run.SetItemsProcessed(static_cast<int64_t>(run.iterations() * home.batch.page_files.size()));
  run.counters["pages"] = static_cast<double>(home.batch.page_files.size());
  run.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(run.iterations() * home.batch.page_files.size()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RichpostPagesDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
  std::promise<bool> started;
  auto ready = started.get_future();
  std::thread loop([&] {
    if (!gtk_init_check(nullptr, nullptr)) {
      started.set_value(false);
      return;
    }
    g_idle_add_once([](gpointer data) { static_cast<std::promise<bool>*>(data)->set_value(true); }, &started);
    gtk_main();
  });
  if (!ready.get()) {
    loop.join();
    std::fprintf(stderr, "richpost_draw_bench: no display (run it under xvfb-run)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zarvo::post_to_main_loop([] { gtk_main_quit(); });
  loop.join();
  return 0;
}
