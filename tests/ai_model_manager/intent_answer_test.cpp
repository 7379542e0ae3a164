// Reading the model's routing answer: where two keys are named the first one
// present decides, a value of the wrong type counts as missing, texts are
// used trimmed, and what is missing comes from the rule route or the request.
#include <gtest/gtest.h>

#include "llm_transport/intent_routing.h"

namespace zarvo {
namespace {

TEST(IntentAnswer, MembersFallBackOneByOne) {
  IntentRoute fallback = infer_intent_route("chat", "write", nullptr);
  fallback.confidence = 0.25;
  fallback.requires_multi_agent = true;

  auto full = intent_route_from_answer(
      R"({"intent":" discussion ","role_id":"planner","secondaryIntents":["image_creation",5,"nope"],)"
      R"("deliverables":[" a ","",3],"requiredCapabilities":[" c1 "],"goal":" g ","requiresMultiAgent":false,)"
      R"("requires_human_approval":true,"confidence":0.75,"reasoning":" r ","source":" s "})",
      fallback, "write");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->intent, "discussion");
  EXPECT_EQ(full->recommended_role, "planner");
  EXPECT_EQ(full->secondary_intents, std::vector<std::string>{"image_creation"});
  EXPECT_EQ(full->deliverables, std::vector<std::string>{"a"});
  EXPECT_EQ(full->required_capabilities, std::vector<std::string>{"c1"});
  EXPECT_EQ(full->goal, "g");
  EXPECT_FALSE(full->requires_multi_agent);
  EXPECT_TRUE(full->requires_human_approval);
  EXPECT_EQ(full->confidence, 0.75);
  EXPECT_EQ(full->reasoning, "r");
  EXPECT_EQ(full->source, "s");

  // Present with the wrong type: the default, and the second key is not read.
  auto wrong = intent_route_from_answer(
      R"({"primary_intent":"discussion","recommended_role":"planner","requires_multi_agent":"no",)"
      R"("requiresMultiAgent":false,"confidence":"high","goal":"  ","reasoning":7,"deliverables":"a"})",
      fallback, "the request");
  ASSERT_TRUE(wrong);
  EXPECT_TRUE(wrong->requires_multi_agent);
  EXPECT_EQ(wrong->confidence, 0.25);
  EXPECT_EQ(wrong->goal, "the request");
  EXPECT_EQ(wrong->reasoning, "llm-route");
  EXPECT_EQ(wrong->source, "llm");
  EXPECT_TRUE(wrong->deliverables.empty());

  for (const char* unusable :
       {R"({"primary_intent":null,"intent":"discussion","role_id":"planner"})",
        R"({"intent":"discussion","recommended_role":"Planner"})", R"(["discussion"])", "no json here"}) {
    EXPECT_FALSE(intent_route_from_answer(unusable, fallback, "write")) << unusable;
  }
}

}  // namespace
}  // namespace zarvo
