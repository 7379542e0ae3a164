// A session's runtime records listed from outside: a data folder whose store
// file still holds records is started with `zarvo --headless`, and the three
// runtime listings answer from what it loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

// Sessions "s" and its child "kid"; "s" has transcript records, checkpoints
// (every second one of runtime "rt") and tool results made at 1 to 10, "kid"
// one transcript record at 11.
void write_store_with_records(const std::filesystem::path& store_path) {
  AppStore store = testing::initial_local_store();
  ChatSessionRecord parent{.id = "s", .title = "parent", .created_at = "1", .updated_at = "2"};
  ChatSessionRecord child{.id = "kid", .title = "child", .created_at = "1", .updated_at = "2"};
  child.metadata = Json{{"parentSessionId", "s"}};
  store.chat_sessions = {parent, child};
  for (int64_t t = 1; t <= 10; ++t) {
    store.session_transcript_records.push_back(
        SessionTranscriptRecord{"transcript-" + std::to_string(t), "s", "message", "user", "text", nullptr, t});
    SessionCheckpointRecord checkpoint;
    checkpoint.id = "checkpoint-" + std::to_string(t);
    checkpoint.session_id = "s";
    if (t % 2 == 0) checkpoint.runtime_id = "rt";
    checkpoint.created_at = t;
    store.session_checkpoints.push_back(checkpoint);
    SessionToolResultRecord tool;
    tool.id = "tool-result-" + std::to_string(t);
    tool.session_id = "s";
    tool.created_at = tool.updated_at = t;
    store.session_tool_results.push_back(tool);
  }
  store.session_transcript_records.push_back(
      SessionTranscriptRecord{"transcript-kid", "kid", "message", "user", "text", nullptr, 11});
  testing::write_file(store_path, record_text(store));
}

std::string call(int id, const char* channel, const Json& payload) {
  Json request{{"id", id}, {"cmd", "ipc_invoke"}, {"args", {{"channel", channel}, {"payload", payload}}}};
  return request.dump() + "\n";
}

std::vector<int64_t> times_of(const Json& reply) {
  std::vector<int64_t> out;
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  if (!reply["value"].is_array()) return out;
  for (const Json& record : reply["value"]) out.push_back(record["createdAt"].get<int64_t>());
  return out;
}

TEST(RuntimeRecordsHeadless, ListingsAnswerFromTheLoadedStore) {
  testing::TempEnv env;
  write_store_with_records(env.app_data() / "zarvo-state.json");
  std::string input = call(1, "runtime:get-trace", Json{{"sessionId", "s"}, {"limit", 3}}) +
                      call(2, "runtime:get-trace", Json{{"sessionId", " s "}, {"includeChildSessions", true}}) +
                      call(3, "runtime:get-trace", Json{{"sessionId", "s"}, {"includeChildSessions", "true"}}) +
                      call(4, "runtime:get-checkpoints", Json{{"sessionId", "s"}, {"runtimeId", "rt"}}) +
                      call(5, "runtime:get-tool-results", Json{{"sessionId", "s"}, {"limit", 1}}) +
                      call(6, "runtime:get-trace", Json{{"sessionId", "s"}, {"limit", 2.5}});
  testing::HeadlessRun run = testing::run_headless(ZARVO_PROGRAM, input);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  auto replies = testing::replies_by_id(run.out);

  EXPECT_EQ(times_of(replies["1"]), (std::vector<int64_t>{8, 9, 10}));
  EXPECT_EQ(times_of(replies["2"]).size(), 11u);
  EXPECT_EQ(times_of(replies["2"]).back(), 11);
  EXPECT_EQ(times_of(replies["3"]).size(), 10u);
  EXPECT_EQ(times_of(replies["4"]), (std::vector<int64_t>{2, 4, 6, 8, 10}));
  for (const Json& checkpoint : replies["4"]["value"]) EXPECT_EQ(checkpoint["runtimeId"], "rt");
  ASSERT_EQ(times_of(replies["5"]), (std::vector<int64_t>{10}));
  EXPECT_EQ(replies["5"]["value"][0].size(), 18u);
  EXPECT_EQ(times_of(replies["6"]).size(), 10u);
}

}  // namespace
}  // namespace zarvo
