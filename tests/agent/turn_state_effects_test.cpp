// The turn utilities that reach outside the turn: the loop-guard checkpoint,
// the chat runtime entry of a stopped generation and the save-path link
// read from the session's authoring project.
#include <gtest/gtest.h>

#include "agent/reply_texts.h"
#include "agent/turn_run_state.h"
#include "app_state/app_state.h"
#include "llm_transport/chat_runtime_entries.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::ScopedRecordingSink;

class TurnStateEffects : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
};

std::vector<Json> envelopes(ScopedRecordingSink& sink) {
  std::vector<Json> out;
  for (const auto& e : sink->named("runtime:event")) out.push_back(e.payload());
  return out;
}

TEST_F(TurnStateEffects, LoopGuardCheckpointOnlyWithASession) {
  ScopedRecordingSink sink;
  const std::vector<InteractiveToolOutcomeDigest> digests = {{"Read", Json{{"path", "a"}}, true, "text"}};
  record_loop_guard_finalization(*state, std::nullopt, "repeated", digests);
  EXPECT_TRUE(envelopes(sink).empty());

  record_loop_guard_finalization(*state, std::string("s1"), "repeated", digests);
  std::vector<Json> events = envelopes(sink);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["eventType"], "runtime:checkpoint");
  EXPECT_EQ(events[0]["sessionId"], "s1");
  EXPECT_EQ(events[0]["taskId"], nullptr);
  const Json& payload = events[0]["payload"];
  EXPECT_EQ(payload["checkpointType"], "chat.loop_guard");
  EXPECT_EQ(payload["summary"], "loop guard forced finalization");
  EXPECT_EQ(payload["payload"],
            (Json{{"outcomes",
                   Json::array({Json{
                       {"arguments", {{"path", "a"}}}, {"name", "Read"}, {"success", true}, {"summary", "text"}}})},
                  {"reason", "repeated"}}));
}

TEST_F(TurnStateEffects, StoppedGenerationLeavesProcessing) {
  if (!state->chat_runtime_state) state->chat_runtime_state = make_chat_runtime_state();
  auto entry = [&] {
    auto copy = state->chat_runtime_state->entries.with(
        [](std::map<std::string, ChatRuntimeEntry>& entries) { return entries["s1"]; });
    EXPECT_TRUE(copy.ok());
    return copy.ok() ? *copy : ChatRuntimeEntry{};
  };
  ASSERT_TRUE(update_chat_runtime_entry(*state, "s1", true, std::string("partial"), std::nullopt).ok());
  update_chat_runtime_state(*state, std::nullopt, "ignored", std::nullopt);
  EXPECT_TRUE(entry().is_processing);
  EXPECT_EQ(entry().partial_response, "partial");
  update_chat_runtime_state(*state, std::string("s1"), "", std::string("cancelled"));
  ChatRuntimeEntry stopped = entry();
  EXPECT_FALSE(stopped.is_processing);
  EXPECT_EQ(stopped.partial_response, "");
  EXPECT_EQ(stopped.error, std::optional<std::string>("cancelled"));
}

TEST_F(TurnStateEffects, SavePathLinksOnlyAProjectFolderNotYetNamed) {
  struct Case {
    const char* project;
    const char* reply;
    std::string want;
  };
  const Case cases[] = {
      {"notes/post.md", "done", "done"},
      {"notes/post.final", "done", "done"},
      {"notes/spring.edition/post", "done ", "done \n\n保存路径：[post](<manuscripts://notes/spring.edition/post>)"},
      {"notes/post-folder", "see manuscripts://notes/post-folder", "see manuscripts://notes/post-folder"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "s" + std::to_string(++n);
    ASSERT_TRUE(testing::add_chat_session(*state, id,
                                          Json{{"intent", "manuscript_creation"},
                                               {"currentAuthoringProjectPath", c.project},
                                               {"currentAuthoringContentPath", "x.md"}}));
    EXPECT_EQ(append_manuscript_save_path(*state, id, c.reply), c.want) << c.project;
  }
  EXPECT_EQ(append_manuscript_save_path(*state, std::nullopt, "r"), "r");
  EXPECT_EQ(append_manuscript_save_path(*state, std::string("unknown"), "r"), "r");
}

}  // namespace
}  // namespace zarvo
