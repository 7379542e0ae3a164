// A streamed turn against curl reading the same stream. A server on
// 127.0.0.1 answers with a 1 MiB reply in 131,072 deltas of 8 bytes
// (server-sent events, about 10 MB on the wire), each event written on its
// own. The turn's transport reads it as a chat turn does: every delta
// becomes runtime and chat events (handed to another thread, as the window
// does), grows the running entry, and the
// host log runs as in the application (runtime trace lines to its file).
// curl only reads the bytes. The wall times of the two compare what the turn
// adds to reading the stream (goal: within 1.2x).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "events/event_sink.h"
#include "events/runtime_events.h"
#include "events/runtime_trace.h"
#include "llm_transport/stream_request.h"
#include "logging/host_log.h"
#include "logging/logger.h"
#include "logging/logging_init.h"

extern char** environ;

namespace {

using namespace zarvo;

constexpr size_t kDelta = 8;
constexpr size_t kDeltas = 131072;

std::string delta_event(const Json& delta, const char* finish = nullptr) {
  Json choice = {{"index", 0}, {"delta", delta}};
  choice["finish_reason"] = finish ? Json(finish) : Json(nullptr);
  return "data: " + Json{{"id", "chatcmpl-1"}, {"object", "chat.completion.chunk"}, {"choices", {choice}}}.dump() +
         "\n\n";
}

const std::vector<std::string>& reply_events() {
  static const std::vector<std::string> events = [] {
    std::vector<std::string> all;
    for (size_t i = 0; i < kDeltas; ++i)
      all.push_back(delta_event({{"content", std::string(kDelta, "abcdefgh"[i % 8])}}));
    all.push_back(delta_event(Json::object(), "stop"));
    all.push_back("data: [DONE]\n\n");
    return all;
  }();
  return events;
}

size_t reply_bytes() {
  size_t bytes = 0;
  for (const std::string& event : reply_events()) bytes += event.size();
  return bytes;
}

// Hands every event to another thread, as the window hands them to its main
// loop; that thread drops them.
class QueueSink : public EventSink {
 public:
  QueueSink() : drainer_([this] { drain(); }) {}
  ~QueueSink() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    drainer_.join();
  }
  void emit(std::string_view event, const std::string& payload_json) override {
    std::lock_guard lock(mutex_);
    queued_.emplace_back(std::string(event), payload_json);
  }

 private:
  void drain() {
    std::vector<std::pair<std::string, std::string>> taken;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        taken.swap(queued_);
      }
      taken.clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> queued_;
  bool stopping_ = false;
  std::thread drainer_;
};

struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-stream-turn-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    state = make_app_state(root / "zarvo-state.json", std::make_unique<AppStore>(), root);
    (void)init_logging(root, Json::object());
    install_runtime_trace_writer([](const AppState& app, std::string_view line) { log_trace(app, std::string(line)); });
    set_event_sink(std::make_shared<QueueSink>());

    // Each event is written on its own, as a model server sends them.
    server.Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
      auto next = std::make_shared<size_t>(0);
      res.set_chunked_content_provider("text/event-stream", [next](size_t, httplib::DataSink& sink) {
        const std::vector<std::string>& events = reply_events();
        if (*next == events.size()) {
          sink.done();
          return true;
        }
        const std::string& event = events[(*next)++];
        return sink.write(event.data(), event.size());
      });
    });
    port = server.bind_to_any_port("127.0.0.1");
    server.set_idle_interval(0, 50000);
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Fixture() {
    server.stop();
    thread.join();
    set_event_sink(nullptr);
    install_runtime_trace_writer(nullptr);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/v1"; }

  std::filesystem::path root;
  std::unique_ptr<AppState> state;
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

Fixture& fixture() {
  // Kept: the logger outlives the run. Its folder goes at exit.
  static Fixture* f = [] {
    auto* made = new Fixture();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(fixture().root, ec);
    });
    return made;
  }();
  return *f;
}

void BM_StreamedTurn(benchmark::State& run) {
  Fixture& f = fixture();
  OpenAiStreamRequest request;
  request.state = f.state.get();
  request.session_id = "bench-session";
  request.runtime_mode = "chat";
  request.settings.protocol = "openai";
  request.settings.base_url = f.url();
  request.settings.model = "bench-model";
  request.settings.api_key = "sk-bench";
  request.body = {{"model", "bench-model"}, {"stream", true}, {"messages", Json::array()}};
  for (auto _ : run) {
    auto outcome = openai_stream_request(request);
    auto* answer = std::get_if<OpenAiStreamOutcome>(&outcome);
    if (!answer || answer->content.size() != kDelta * kDeltas) {
      run.SkipWithError("the streamed turn failed");
      break;
    }
    emit_runtime_done(*f.state, request.session_id, "completed", std::string("chat"), std::nullopt,
                      std::string("response_end"));
  }
  run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * reply_bytes()));
}
BENCHMARK(BM_StreamedTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_CurlReadsTheStream(benchmark::State& run) {
  Fixture& f = fixture();
  std::string url = f.url() + "/chat/completions";
  std::vector<std::string> args = {"curl",      "-q", "-sS",  "-N", "-o",
                                   "/dev/null", "-X", "POST", "-H", "Content-Type: application/json",
                                   "--data",    "{}", url};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto _ : run) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      run.SkipWithError("curl failed");
      break;
    }
  }
  run.SetBytesProcessed(static_cast<int64_t>(run.iterations() * reply_bytes()));
}
BENCHMARK(BM_CurlReadsTheStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
