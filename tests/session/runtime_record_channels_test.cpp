// The three runtime record channels, answered through the channel chain:
// which payload values count, ids trimmed, and the listings they answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "commands/dispatch.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class RuntimeRecordChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::make_test_app_state(env_, Json::object());
    ASSERT_TRUE(edit_store_cell(*state_->store, [](AppStore& store) {
      ChatSessionRecord parent{.id = "s", .title = "t", .created_at = "1", .updated_at = "1"};
      ChatSessionRecord child{.id = "kid", .title = "t", .created_at = "1", .updated_at = "1"};
      child.metadata = Json{{"parentSessionId", "s"}};
      store.chat_sessions = {parent, child};
      for (int64_t t = 1; t <= 10; ++t) {
        store.session_transcript_records.push_back(
            SessionTranscriptRecord{"transcript-" + std::to_string(t), "s", "message", "user", "text", nullptr, t});
        SessionCheckpointRecord checkpoint;
        checkpoint.id = "checkpoint-" + std::to_string(t);
        checkpoint.session_id = "s";
        checkpoint.runtime_id = t % 2 == 0 ? std::optional<std::string>("rt") : std::nullopt;
        checkpoint.created_at = t;
        store.session_checkpoints.push_back(checkpoint);
        SessionToolResultRecord tool;
        tool.session_id = "s";
        tool.created_at = t;
        store.session_tool_results.push_back(tool);
      }
      store.session_transcript_records.push_back(
          SessionTranscriptRecord{"transcript-kid", "kid", "message", "user", "text", nullptr, 11});
    }));
  }

  std::vector<int64_t> times(const char* channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state_, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel;
    std::vector<int64_t> out;
    if (!answer.ok()) return out;
    for (const Json& record : answer.value()) out.push_back(record.at("createdAt").get<int64_t>());
    return out;
  }

  testing::TempEnv env_;
  std::unique_ptr<AppState> state_;
};

const std::vector<int64_t> kAllTen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

TEST_F(RuntimeRecordChannels, LimitCountsOnlyAsANonNegativeInteger) {
  struct Case {
    Json limit;
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {3, {8, 9, 10}}, {0, kAllTen}, {-1, kAllTen}, {2.5, kAllTen}, {"3", kAllTen}, {nullptr, kAllTen}, {3.0, kAllTen},
  };
  for (const Case& c : cases) {
    Json payload{{"sessionId", " s "}, {"limit", c.limit}};
    EXPECT_EQ(times("runtime:get-trace", payload), c.want) << c.limit.dump();
    EXPECT_EQ(times("runtime:get-tool-results", payload), c.want) << c.limit.dump();
  }
}

TEST_F(RuntimeRecordChannels, ChildSessionsOnlyForJsonTrue) {
  struct Case {
    Json include;
    size_t count;
  };
  const Case cases[] = {{true, 11}, {"true", 10}, {1, 10}, {false, 10}};
  for (const Case& c : cases) {
    auto answer = dispatch_ipc_channel(*state_, "runtime:get-trace",
                                       Json{{"sessionId", "s"}, {"includeChildSessions", c.include}});
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value().size(), c.count) << c.include.dump();
  }
}

TEST_F(RuntimeRecordChannels, CheckpointsFilterByTrimmedRuntimeId) {
  EXPECT_EQ(times("runtime:get-checkpoints", Json{{"sessionId", "s"}, {"runtimeId", " rt "}}),
            (std::vector<int64_t>{2, 4, 6, 8, 10}));
  EXPECT_EQ(times("runtime:get-checkpoints", Json{{"sessionId", "s"}, {"runtimeId", "  "}}), kAllTen);
  EXPECT_EQ(times("runtime:get-checkpoints", Json{{"sessionId", "s"}, {"runtimeId", 7}}), kAllTen);
  EXPECT_EQ(times("runtime:get-checkpoints", Json{{"sessionId", "s"}, {"runtimeId", "rt"}, {"limit", 2}}),
            (std::vector<int64_t>{8, 10}));
}

TEST_F(RuntimeRecordChannels, MissingOrForeignPayloadListsTheEmptySessionId) {
  for (const Json& payload : {Json(nullptr), Json("s"), Json{{"sessionId", 5}}}) {
    auto answer = dispatch_ipc_channel(*state_, "runtime:get-trace", payload);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), Json::array()) << payload.dump();
  }
  auto tools = dispatch_ipc_channel(*state_, "runtime:get-tool-results", Json{{"sessionId", "s"}, {"limit", 1}});
  ASSERT_TRUE(tools.ok());
  ASSERT_EQ(tools.value().size(), 1u);
  EXPECT_EQ(tools.value()[0].size(), 18u);
}

}  // namespace
}  // namespace zarvo
