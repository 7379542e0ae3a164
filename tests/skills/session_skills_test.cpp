// A session's skill state: reading it, the older flat keys, and activation.
#include <gtest/gtest.h>

#include "skills/session_skills.h"

namespace zarvo {
namespace {

std::vector<std::string> names_of(const std::vector<SessionSkillRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.skill_name);
  return out;
}

TEST(SessionSkills, LegacyKeysStandInForAnEmptyOrUnreadableState) {
  Json metadata{{"sessionSkillState", {{"requested", Json::array()}}}, {"activeSkills", {"a", "B"}}};
  SessionSkillState state = read_session_skill_state(metadata);
  EXPECT_EQ(names_of(state.requested), (std::vector<std::string>{"a", "B"}));
  EXPECT_EQ(names_of(state.active), names_of(state.requested));
  EXPECT_FALSE(state.requested[0].source);
  EXPECT_EQ(state.requested[0].requested_scope, "session");
  EXPECT_EQ(state.requested[0].reason, "legacy-active-skills");
  EXPECT_EQ(state.updated_at, "");

  // An unknown source makes the whole state unreadable: the flat keys decide.
  Json bad{{"sessionSkillState", {{"active", {{{"skillName", "x"}, {"source", "chat.task_hints"}}}}}},
           {"activeSkills", {"old"}}};
  EXPECT_EQ(names_of(read_session_skill_state(bad).active), (std::vector<std::string>{"old"}));
  // Only rejected entries: returned as stored.
  Json rejected{{"sessionSkillState", {{"rejected", {{{"skillName", "r"}, {"reason", "no"}}}}}},
                {"activeSkills", {"x"}}};
  SessionSkillState only_rejected = read_session_skill_state(rejected);
  EXPECT_TRUE(only_rejected.active.empty());
  ASSERT_EQ(only_rejected.rejected.size(), 1u);
  // Records as arrays, the enum as a one-key object.
  Json arrays = Json::parse(R"({"sessionSkillState": {"active": [["s", {"explicit": null}]]}})");
  SessionSkillState from_arrays = read_session_skill_state(arrays);
  ASSERT_EQ(from_arrays.active.size(), 1u);
  EXPECT_EQ(from_arrays.active[0].source, SkillActivationSource::kExplicit);
  EXPECT_TRUE(read_session_skill_state(Json("text")).requested.empty());
}

TEST(SessionSkills, CollectsTrimmedNamesOnceSorted) {
  Json hints{{"skills", " writer "},
             {"requiredSkill", "Writer"},
             {"skillNames", {"b", 3, " "}},
             {"memberSkillRef", "A"}};
  EXPECT_EQ(collect_requested_skill_names(hints), (std::vector<std::string>{"A", "b", "writer"}));
  EXPECT_EQ(dedupe_names_ignore_case({"b", "A", "a"}), (std::vector<std::string>{"A", "b"}));
}

TEST(SessionSkills, ActivationAddsSortsAndMirrors) {
  Json metadata =
      activate_session_skills(std::nullopt, {"b", "A", "b", " "}, SkillActivationSource::kTaskHints, "chat.task_hints");
  EXPECT_EQ(metadata["activeSkills"], (Json{"A", "b"}));
  SessionSkillState state = read_session_skill_state(metadata);
  EXPECT_EQ(names_of(state.requested), (std::vector<std::string>{"A", "b"}));
  EXPECT_EQ(state.active[0].source, SkillActivationSource::kTaskHints);
  EXPECT_EQ(metadata["sessionSkillState"]["active"][0]["source"], "taskHints");
  EXPECT_FALSE(state.updated_at.empty());

  // A name already there keeps its first form, source and reason.
  Json again = activate_session_skills(metadata, {"a", "c"}, SkillActivationSource::kExplicit, "skills.invoke");
  SessionSkillState after = read_session_skill_state(again);
  EXPECT_EQ(names_of(after.active), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(after.active[0].reason, "chat.task_hints");
  EXPECT_EQ(after.active[2].reason, "skills.invoke");

  // Metadata that is no object becomes one with exactly the two keys.
  Json replaced = activate_session_skills(Json::array({1}), {"x"}, SkillActivationSource::kExplicit, "r");
  EXPECT_EQ(replaced.size(), 2u);
}

TEST(SessionSkills, OldFormStateKeepsEveryNameOnActivation) {
  // An earlier build wrote "active" entries with an unknown source: the state
  // is read from "activeSkills" and every name survives the next activation.
  ChatSessionRecord session;
  session.metadata = Json::parse(R"({"sessionSkillState": {"active": [{"skillName": "old", "activation": 2,
      "source": "chat.task_hints"}]}, "activeSkills": ["old", "Other"], "keep": 1})");
  std::vector<std::string> active =
      activate_skills_in_session(session, {"new"}, SkillActivationSource::kExplicit, "skills.invoke");
  EXPECT_EQ(active, (std::vector<std::string>{"new", "old", "Other"}));
  EXPECT_EQ((*session.metadata)["keep"], 1);
  EXPECT_FALSE(session.updated_at.empty());
  SessionSkillState state = read_session_skill_state(session.metadata);
  EXPECT_EQ(state.active[1].reason, "legacy-active-skills");
}

}  // namespace
}  // namespace zarvo
