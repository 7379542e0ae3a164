// What a chat turn with one "workflow" tool round leaves behind, in a
// workspace that is a git checkout: the session bundle and its index, the
// transcript entries and index, the stored chat session and messages, and
// every event sent, with times, generated ids and the test's folder replaced
// by placeholders, against tests/chat/golden/tool_round_records.json.
//
// After an intended change, rewrite the file and review its diff:
//   ZARVO_REGENERATE_GOLDEN=1 <build>/tests/chat_tests --gtest_filter='ToolRoundRecords.*'
#include <gtest/gtest.h>

#include <regex>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "chat/chat_generation.h"
#include "commands/workflow_channel_chain.h"
#include "helpers/child_process.h"
#include "tools/app_cli/workflow_channels.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;

const fs::path kGoldenPath = fs::path(ZARVO_SOURCE_DIR) / "tests" / "chat" / "golden" / "tool_round_records.json";

bool regenerating() {
  const char* flag = std::getenv("ZARVO_REGENERATE_GOLDEN");
  return flag && std::string_view(flag) == "1";
}

void run_git(const fs::path& repo, std::vector<std::string> args) {
  ChildProcessRequest request;
  request.argv = {"git", "-c", "user.email=t@example.invalid", "-c", "user.name=t"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.working_dir = repo.string();
  auto out = run_child_process(request);
  ASSERT_TRUE(out.ok() && out->success()) << (out.ok() ? out->stderr_bytes : out.error());
}

// Times, the tool plan's fingerprint and the test's own folder become
// placeholders: they differ from run to run, the rest must not.
Json with_placeholders(const Json& value, const std::string& root) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = with_placeholders(it.value(), root);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(with_placeholders(item, root));
    return out;
  }
  if (value.is_number_integer() && value.get<int64_t>() > 1'000'000'000'000LL) return "<time>";
  if (!value.is_string()) return value;
  std::string text = value.get<std::string>();
  for (size_t at = text.find(root); at != std::string::npos; at = text.find(root))
    text.replace(at, root.size(), "<root>");
  static const std::regex iso(R"(\b[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+(Z|[+-][0-9:]+)?)");
  static const std::regex millis(R"(\b1[0-9]{12}\b)");
  static const std::regex fingerprint(R"(\b[0-9a-f]{16}\b)");
  text = std::regex_replace(text, iso, "<time>");
  text = std::regex_replace(text, millis, "<time>");
  return std::regex_replace(text, fingerprint, "<fingerprint>");
}

Json jsonl(const std::string& text) {
  Json lines = Json::array();
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(Json::parse(line));
  return lines;
}

TEST(ToolRoundRecords, ATurnWithOneWorkflowRoundStoresWhatItAlwaysStored) {
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, testing::official_provider_settings(provider));
  const fs::path workspace = workspace_root(*state).value();
  fs::create_directories(workspace);
  run_git(workspace, {"init", "-q", "-b", "feature/round"});
  run_git(workspace, {"commit", "-q", "--allow-empty", "-m", "start"});

  provider.script({testing::openai_tool_call_reply("call-1", "workflow", R"({"action":"memory.list"})"),
                   testing::openai_text_reply("好的")});
  // The tool reaches the channel as in the app.
  install_workflow_channel_chain_for_agent();
  testing::ScopedRecordingSink sink;
  ChatGenerationRequest request(WorkOrigin::user());
  request.message = "列出记忆";
  request.session_id = "s-round";
  auto generation = run_chat_generation(state.get(), *state, request);
  install_workflow_channel_chain(nullptr);
  ASSERT_TRUE(generation.ok()) << generation.error();
  ASSERT_EQ(provider.request_count(), 2u);

  const fs::path data = env.app_data();
  Json stored = with_store(*state, [](const AppStore& store) {
                  Json out;
                  for (const auto& session : store.chat_sessions)
                    if (session.id == "s-round") out["session"] = to_json_value(session);
                  out["messages"] = Json::array();
                  for (const auto& message : store.chat_messages)
                    if (message.session_id == "s-round") out["messages"].push_back(to_json_value(message));
                  return out;
                }).value();
  Json events = Json::array();
  for (const auto& event : sink->events()) events.push_back(Json{{"event", event.name}, {"payload", event.payload()}});
  Json got = with_placeholders(
      Json{
          {"bundle", Json::parse(testing::read_file(data / "session-bundles" / "s-round.json"))},
          {"bundleIndex", Json::parse(testing::read_file(data / "session-bundles" / "index.json"))},
          {"transcript", jsonl(testing::read_file(data / "session-transcripts" / "s-round.jsonl"))},
          {"transcriptIndex", Json::parse(testing::read_file(data / "session-transcripts" / "index.json"))},
          {"store", stored},
          {"events", events},
      },
      env.root().string());
  const std::string got_text = got.dump(1) + "\n";
  if (regenerating()) {
    std::ofstream out(kGoldenPath, std::ios::binary | std::ios::trunc);
    out << got_text;
    ASSERT_TRUE(out.good()) << kGoldenPath;
    GTEST_SKIP() << "rewrote " << kGoldenPath;
  }
  ASSERT_TRUE(fs::exists(kGoldenPath)) << "missing " << kGoldenPath << "; run with ZARVO_REGENERATE_GOLDEN=1";
  const std::string golden_text = testing::read_file(kGoldenPath);
  // Names the members that differ (an empty patch when none does).
  EXPECT_EQ(Json::diff(Json::parse(golden_text), got), Json::array());
}

}  // namespace
}  // namespace zarvo
