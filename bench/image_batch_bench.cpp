// A planned batch of four images against one single-path image, with a fake
// image provider on 127.0.0.1 that answers each request after 300 ms: the
// batch runs its four images at once, so it should take little more than one.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "bench_app_state.h"
#include "helpers/text_encodings.h"
#include "media_providers/image_generation_run.h"

namespace zarvo {
namespace {

struct SlowImageProvider {
  SlowImageProvider() {
    server.Post(".*", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      res.set_content(R"({"data":[{"b64_json":")" + encode_base64("PNG-BYTES") + R"("}]})", "application/json");
    });
    server.set_idle_interval(0, 50000);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~SlowImageProvider() {
    server.stop();
    thread.join();
  }
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

std::unique_ptr<BenchAppState> image_state(int port) {
  auto bench = std::make_unique<BenchAppState>();
  (void)change_store(*bench->state, [&](AppStore& store) {
    Json& settings = store_settings(store);
    settings["zarvo_official_base_url"] = "http://127.0.0.1:9";
    settings["image_endpoint"] = "http://127.0.0.1:" + std::to_string(port) + "/v1";
    settings["image_model"] = "bench-image";
    return true;
  });
  return bench;
}

void run(benchmark::State& loop, const Json& request) {
  SlowImageProvider provider;
  auto bench = image_state(provider.port);
  for (auto _ : loop) {
    auto result = generate_images(*bench->state, request);
    if (!result.ok()) {
      loop.SkipWithError(result.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(result->assets.size());
  }
}

void BM_SingleImage(benchmark::State& loop) { run(loop, Json{{"prompt", "one"}}); }

void BM_PlannedBatchOfFour(benchmark::State& loop) {
  Json items = Json::array();
  for (int i = 0; i < 4; ++i) items.push_back({{"prompt", "picture " + std::to_string(i)}});
  run(loop, Json{{"prompt", "four"}, {"imagePlanItems", items}});
}

BENCHMARK(BM_SingleImage)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlannedBatchOfFour)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace zarvo
