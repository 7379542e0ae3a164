// The shell tool running real commands through `zarvo --headless` and the
// scripted model: a printf, a failing exit code, a background sleep, a URL
// argument that waits for approval and a read of the store file that the
// sandbox refuses; the store and the log files hold what ran.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app_state/store_lists.h"
#include "records/cli_records.h"
#include "records/record.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

// The tool answers the model got back, by tool call id.
std::map<std::string, Json> tool_answers(FakeProvider& provider) {
  std::map<std::string, Json> answers;
  for (const auto& request : provider.requests())
    for (const Json& message : request.json().value("messages", Json::array()))
      if (message["role"] == "tool") {
        Json parsed = Json::parse(message["content"].get<std::string>(), nullptr, false);
        answers[message.value("tool_call_id", "")] =
            parsed.is_object() && parsed.contains("data") ? parsed["data"] : parsed;
      }
  return answers;
}

TEST(ShellToolCliE2e, CommandsRunConfinedAndAreRecorded) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  FakeProvider provider;
  const fs::path store_file = env.app_data() / "zarvo-state.json";
  struct Call {
    const char* id;
    Json arguments;
  };
  const std::vector<Call> calls = {
      {"call_printf", Json{{"command", "printf 'hello from shell'"}}},
      {"call_exit", Json{{"command", "sh -c 'exit 3'"}}},
      {"call_sleep", Json{{"command", "sleep 1"}, {"usePty", true}}},
      {"call_url", Json{{"command", "curl -s https://example.test/x"}}},
      {"call_store", Json{{"command", "cat " + store_file.string()}}},
  };
  std::vector<std::string> first;
  for (size_t i = 0; i < calls.size(); ++i)
    first.push_back(
        testing::openai_tool_call_event(static_cast<int>(i), calls[i].id, "shell", calls[i].arguments.dump()));
  first.push_back(testing::openai_delta_event(Json::object(), "tool_calls"));
  first.push_back(testing::openai_done_event());
  provider.script({FakeReply::sse(first),
                   FakeReply::sse({testing::openai_delta_event({{"content", "done"}}),
                                   testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()}),
                   FakeReply::json(testing::openai_json_answer("{\"title\":\"shell\"}"))});
  testing::write_official_chat_store(env, provider);

  testing::HeadlessRun run = testing::run_headless(ZARVO_PROGRAM, testing::chat_send_line(1, "s-cli", "run them"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const auto requests = provider.requests();
  ASSERT_GE(requests.size(), 2u) << run.out;
  std::map<std::string, Json> answers = tool_answers(provider);
  ASSERT_EQ(answers.size(), 5u) << run.out;
  EXPECT_EQ(answers["call_printf"]["status"], "completed") << answers["call_printf"];
  EXPECT_EQ(answers["call_printf"]["stdout"], "hello from shell");
  EXPECT_EQ(answers["call_exit"]["status"], "failed") << answers["call_exit"];
  EXPECT_EQ(answers["call_exit"]["exitCode"], 3);
  EXPECT_EQ(answers["call_sleep"]["status"], "running") << answers["call_sleep"];
  EXPECT_EQ(answers["call_url"]["status"], "awaiting_escalation") << answers["call_url"];
  EXPECT_TRUE(answers["call_url"]["escalationId"].is_string());
  EXPECT_EQ(answers["call_store"]["status"], "failed") << answers["call_store"];
  EXPECT_EQ(answers["call_store"]["stdout"], "");

  auto store = read_json_text_as<Json>(testing::read_file(store_file));
  ASSERT_TRUE(store.ok());
  auto executions = read_json_value_as<std::vector<CliExecutionRecord>>((*store)["cliExecutions"]);
  ASSERT_TRUE(executions.ok()) << executions.error();
  ASSERT_EQ(executions->size(), 5u);
  size_t logged = 0;
  for (const auto& execution : *executions) {
    EXPECT_EQ(execution.session_id, "s-cli");
    if (execution.command.front() == "printf") {
      ++logged;
      EXPECT_EQ(testing::read_file(*execution.stdout_path), "hello from shell");
    }
  }
  EXPECT_EQ(logged, 1u);
  EXPECT_EQ((*store)["cliEscalations"].size(), 1u);
  EXPECT_EQ((*store)["reviewDockets"].size(), 1u);
}

// The model's shell under lowered bounds: a fork loop and a memory hog end,
// each answer naming its bound, and the program then ends its turn.
TEST(ShellToolCliE2e, AForkLoopAndAMemoryHogEndAtTheirBounds) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  FakeProvider provider;
  const std::vector<std::pair<const char*, Json>> calls = {
      {"call_fork", Json{{"command", "sh -c 'while :; do sleep 1041.5 & done'"}}},
      {"call_memory", Json{{"command", "sh -c 'x=a; while :; do x=$x$x; done'"}}},
  };
  std::vector<std::string> first;
  for (size_t i = 0; i < calls.size(); ++i)
    first.push_back(
        testing::openai_tool_call_event(static_cast<int>(i), calls[i].first, "shell", calls[i].second.dump()));
  first.push_back(testing::openai_delta_event(Json::object(), "tool_calls"));
  first.push_back(testing::openai_done_event());
  provider.script({FakeReply::sse(first),
                   FakeReply::sse({testing::openai_delta_event({{"content", "done"}}),
                                   testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()}),
                   FakeReply::json(testing::openai_json_answer("{\"title\":\"bounds\"}"))});
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    store_settings(store)["cli_runtime_max_processes"] = 40;
    store_settings(store)["cli_runtime_max_memory_mb"] = 64;
  });

  testing::HeadlessRun run = testing::run_headless(ZARVO_PROGRAM, testing::chat_send_line(1, "s-bounds", "run them"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::map<std::string, Json> answers = tool_answers(provider);
  ASSERT_EQ(answers.size(), 2u) << run.out;
  EXPECT_EQ(answers["call_fork"]["status"], "failed") << answers["call_fork"];
  EXPECT_EQ(answers["call_fork"]["limitExceeded"], "进程数超过上限") << answers["call_fork"];
  EXPECT_EQ(answers["call_memory"]["status"], "failed") << answers["call_memory"];
  EXPECT_EQ(answers["call_memory"]["limitExceeded"], "内存超过上限") << answers["call_memory"];
}

}  // namespace
}  // namespace zarvo
