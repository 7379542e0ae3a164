// A session's task hints: which ones demand actions before a turn may end,
// and stripping every hint key once the hints have been served.
#include <gtest/gtest.h>

#include "session/required_task_actions.h"

namespace zarvo {
namespace {

TEST(TaskHints, RequiredActionsCountOnlyTheBooleanTrue) {
  struct Case {
    const char* metadata;
    bool required;
  };
  const Case cases[] = {
      {R"({})", false},
      {R"({"taskHints": {"requireSave": "true"}})", false},
      {R"({"taskHints": {"requireSave": 1, "requireSourceRead": false}})", false},
      {R"({"taskHints": {"requireVoiceSpeech": true}})", true},
      {R"({"taskHints": {"requireProfileRead": true}})", true},
      {R"({"taskHints": "requireSave"})", false},
      {R"({"contextType": "generation-agent", "generationTarget": "audio"})", true},
      {R"({"contextType": "generation-agent", "generationTarget": "image"})", false},
      {R"([])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_required_task_actions(Json::parse(c.metadata)), c.required) << c.metadata;
}

TEST(TaskHints, StrippingRemovesEveryHintKeyAndSaysWhetherAnyWasThere) {
  Json only_intent = Json::parse(R"({"intent": null})");
  EXPECT_TRUE(task_hints_present(only_intent));
  EXPECT_EQ(only_intent, Json::object());

  Json unrelated = Json::parse(R"({"outputLanguage": "en", "title": "x"})");
  const Json before = unrelated;
  EXPECT_FALSE(task_hints_present(unrelated));
  EXPECT_EQ(unrelated, before);

  Json all = Json::object();
  for (const char* key : {"taskHints",
                          "intent",
                          "platform",
                          "taskType",
                          "formatTarget",
                          "executionProfile",
                          "artifactType",
                          "writeTarget",
                          "requiredSkill",
                          "allowedTools",
                          "allowedAppCliActions",
                          "allowedOperateActions",
                          "allowedWriteTargets",
                          "saveSubdir",
                          "deferredDiscovery",
                          "teamEscalation",
                          "sourcePlatform",
                          "sourceNoteId",
                          "sourceMode",
                          "sourceTitle",
                          "sourceManuscriptPath",
                          "forceMultiAgent",
                          "forceLongRunningTask"})
    all[key] = 1;
  all["keep"] = true;
  // The turn's task intent stays: the send that wrote it for one turn puts
  // the metadata back after that turn, and the turn's tools still follow it.
  all["taskIntent"] = "video";
  EXPECT_TRUE(task_hints_present(all));
  EXPECT_EQ(all, (Json{{"keep", true}, {"taskIntent", "video"}}));

  Json not_an_object = Json::array({"taskHints"});
  EXPECT_FALSE(task_hints_present(not_an_object));
}

}  // namespace
}  // namespace zarvo
