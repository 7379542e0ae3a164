// Interpreting a long recorded answer stream (reasoning, text in Chinese and
// English, tool-call fragments) against merely reading the same bytes from
// memory in the same chunk sizes; and one event's JSON read without
// exceptions against the throwing parser, for a good and a broken event.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "json/json_parse.h"
#include "llm_transport/sse_events.h"
#include "llm_transport/sse_reader.h"

namespace {

using zarvo::Json;

std::string event(const Json& delta, const char* finish = nullptr) {
  Json choice = {{"index", 0}, {"delta", delta}};
  choice["finish_reason"] = finish ? Json(finish) : Json(nullptr);
  return "data: " + Json{{"id", "chatcmpl-1"}, {"object", "chat.completion.chunk"}, {"choices", {choice}}}.dump() +
         "\n\n";
}

// About 4 MB: 20,000 events.
const std::string& recorded_stream() {
  static const std::string stream = [] {
    std::string s;
    for (int i = 0; i < 4000; ++i)
      s += event({{"reasoning_content", "considering the layout of section " + std::to_string(i)}});
    for (int i = 0; i < 12000; ++i)
      s += event({{"content", i % 2 ? "小红书的封面需要醒目的标题，" : "and a clear call to action. "}});
    for (int i = 0; i < 4000; ++i)
      s += event({{"tool_calls", {{{"index", i % 4}, {"function", {{"arguments", "{\"k\":1}"}}}}}}});
    s += event(Json::object(), "stop");
    s += "data: [DONE]\n\n";
    return s;
  }();
  return stream;
}

std::vector<std::string_view> chunks_of(const std::string& bytes, size_t size) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < bytes.size(); i += size) out.push_back(std::string_view(bytes).substr(i, size));
  return out;
}

void BM_SseInterpretation(benchmark::State& state) {
  auto chunks = chunks_of(recorded_stream(), static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    zarvo::SseContext context;  // no session: nothing is emitted
    context.runtime_mode = "chat";
    zarvo::SseAttemptState attempt;
    zarvo::SseEventReader reader;
    auto on_event = [&](const std::string& data) { return zarvo::apply_sse_event(context, attempt, data); };
    for (auto chunk : chunks) {
      auto stop = reader.feed(chunk, on_event);
      if (!stop.ok() || *stop) break;
    }
    zarvo::finish_stream_answer(context, attempt);
    benchmark::DoNotOptimize(attempt.outcome.content.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(recorded_stream().size()));
}
BENCHMARK(BM_SseInterpretation)->Arg(512)->Arg(16384);

void BM_ReadSameBytesFromMemory(benchmark::State& state) {
  auto chunks = chunks_of(recorded_stream(), static_cast<size_t>(state.range(0)));
  std::string sink(recorded_stream().size(), '\0');
  for (auto _ : state) {
    size_t at = 0;
    for (auto chunk : chunks) {
      std::memcpy(sink.data() + at, chunk.data(), chunk.size());
      at += chunk.size();
    }
    benchmark::DoNotOptimize(sink.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(recorded_stream().size()));
}
BENCHMARK(BM_ReadSameBytesFromMemory)->Arg(512)->Arg(16384);

const std::string& one_event_data() {
  static const std::string data =
      Json{{"id", "chatcmpl-1"},
           {"object", "chat.completion.chunk"},
           {"choices", {{{"index", 0}, {"delta", {{"content", "小红书的封面需要醒目的标题，"}}}}}}}
          .dump();
  return data;
}

// Arg 0: a good event; arg 1: the same event cut short.
std::string event_text(int64_t broken) {
  const std::string& data = one_event_data();
  return broken ? data.substr(0, data.size() / 2) : data;
}

void BM_EventJsonThrowingParser(benchmark::State& state) {
  std::string text = event_text(state.range(0));
  for (auto _ : state) {
    std::string error;
    try {
      Json value = Json::parse(text);
      benchmark::DoNotOptimize(value);
    } catch (const Json::exception& e) {
      error = e.what();
    }
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_EventJsonThrowingParser)->Arg(0)->Arg(1);

void BM_EventJsonWithoutExceptions(benchmark::State& state) {
  std::string text = event_text(state.range(0));
  for (auto _ : state) {
    auto value = zarvo::parse_bounded_json(text);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_EventJsonWithoutExceptions)->Arg(0)->Arg(1);

}  // namespace
