// Where a long reply lands on disk: one chat turn through `zarvo --headless`
// against the scripted model, whose reply is 1 MiB of text between two
// markers, then an orderly exit. Every file of the home is searched for the
// markers afterwards; each file that holds the whole reply (its end marker)
// is printed with the number of copies it holds, and the counters give the
// copies and the bytes of the files that hold them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kBegin = "BEGIN-OF-THE-LONG-REPLY";
constexpr const char* kEnd = "END-OF-THE-LONG-REPLY";

size_t occurrences(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

void BM_LongReplyCopies(benchmark::State& state) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider);
  // 1 MiB of reply in 64 deltas.
  std::string reply = kBegin;
  while (reply.size() < (1u << 20) - std::string(kEnd).size()) reply += "long reply text ";
  reply.resize((1u << 20) - std::string(kEnd).size());
  reply += kEnd;
  std::vector<std::string> events;
  for (size_t at = 0; at < reply.size(); at += 16384)
    events.push_back(testing::openai_delta_event({{"content", reply.substr(at, 16384)}}));
  events.push_back(testing::openai_delta_event(Json::object(), "stop"));
  events.push_back(testing::openai_done_event());
  provider.script({testing::FakeReply::sse(events), testing::FakeReply::json(testing::openai_json_answer("长回答"))});

  size_t copies = 0, files = 0;
  uintmax_t bytes = 0;
  for (auto _ : state) {
    testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
    testing::send_line(child, testing::chat_send_line(1, "long-reply", "写一个很长的回答"));
    std::string pending;
    (void)testing::read_output_until(child, pending, "chat:response-end", 60s);
    // The turn's files after it (bundle, transcript) are written once the
    // reply ended; the orderly exit waits for the store's.
    std::this_thread::sleep_for(3s);
    (void)testing::finish_headless(child);
    for (const auto& entry : fs::recursive_directory_iterator(env.home())) {
      if (!entry.is_regular_file()) continue;
      std::string text = testing::read_file(entry.path());
      size_t whole = occurrences(text, kEnd);
      size_t begun = occurrences(text, kBegin);
      if (!whole && !begun) continue;
      std::printf("%zu whole cop%s (%zu begun) in %s (%ju bytes)\n", whole, whole == 1 ? "y" : "ies", begun,
                  fs::relative(entry.path(), env.home()).c_str(), static_cast<uintmax_t>(entry.file_size()));
      copies += whole;
      if (whole) {
        ++files;
        bytes += entry.file_size();
      }
    }
  }
  state.counters["whole_copies"] = static_cast<double>(copies);
  state.counters["files"] = static_cast<double>(files);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LongReplyCopies)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
