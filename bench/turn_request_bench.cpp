// One round's request of the OpenAI-protocol turn for a 500-message list:
// checking the list, building the body (every message mapped into the
// protocol's form) and serialising it, against serialising the same body
// alone. The difference is what the turn adds to each request over the
// writing it cannot avoid.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "agent/openai_turn_request.h"
#include "agent/tool_call_messages.h"
#include "agent/turn_message_checks.h"
#include "json/json_write.h"
#include "llm_transport/provider_quirks.h"

namespace {

using namespace zarvo;

// User text, assistant calls and tool results in turn, like a long session.
std::vector<Json> conversation(size_t count) {
  std::vector<Json> messages;
  for (size_t i = 0; messages.size() < count; ++i) {
    const std::string id = "call_" + std::to_string(i);
    messages.push_back(
        Json{{"content", "请读取第 " + std::to_string(i) + " 个文件并总结其中的要点。"}, {"role", "user"}});
    messages.push_back(append_assistant_tool_calls_message(
        "", {ModelToolCall{id, "Read", Json{{"path", "workspace://notes/" + std::to_string(i) + ".md"}}}}));
    messages.push_back(append_tool_result_message(id, "resource", std::string(600, 'x'), true));
    messages.push_back(Json{{"content", "第 " + std::to_string(i) + " 个文件讲的是测试数据。"}, {"role", "assistant"}});
  }
  messages.resize(count);
  return messages;
}

ResolvedModelSettings settings() {
  ResolvedModelSettings s;
  s.protocol = "openai";
  s.base_url = "https://provider.example/v1";
  s.model = "gpt-4o";
  return s;
}

OpenAiRoundOptions options() {
  OpenAiRoundOptions o;
  o.runtime_mode = "team";
  o.system_prompt = std::string(4000, 's');
  o.tool_choice = "auto";
  o.tools = Json::array({Json{{"type", "function"}, {"function", {{"name", "Read"}}}}});
  return o;
}

void BM_ValidateBuildAndSerialise(benchmark::State& state) {
  const std::vector<Json> messages = conversation(500);
  const ResolvedModelSettings s = settings();
  const ProviderQuirks quirks = detect_provider_quirks(s);
  const OpenAiRoundOptions o = options();
  for (auto _ : state) {
    benchmark::DoNotOptimize(validate_turn_messages(messages));
    std::string text = json_compact_text(build_openai_turn_body(s, quirks, o, messages));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ValidateBuildAndSerialise);

void BM_SerialiseOnly(benchmark::State& state) {
  const std::vector<Json> messages = conversation(500);
  const ResolvedModelSettings s = settings();
  const Json body = build_openai_turn_body(s, detect_provider_quirks(s), options(), messages);
  for (auto _ : state) {
    std::string text = json_compact_text(body);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SerialiseOnly);

}  // namespace
