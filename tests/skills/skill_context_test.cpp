// A turn's skills: selection, tool narrowing, the skills section of the
// runtime prompt, the runtime entries and the prompt's size report.
#include <gtest/gtest.h>

#include "skills/skill_context.h"
#include "skills/skill_runtime_entry.h"

namespace zarvo {
namespace {

SkillRecord skill(std::string name, std::string front, std::string body = "Body", bool disabled = false) {
  SkillRecord out;
  out.name = std::move(name);
  out.description = out.name + " does things";
  out.location = "skills://" + out.name;
  out.body = front.empty() ? body : "---\n" + front + "---\n" + body;
  out.source_scope = "user";
  out.is_builtin = false;
  out.disabled = disabled;
  return out;
}

const std::vector<std::string> kChatTools{"shell", "resource", "workflow"};

TEST(SkillContext, NoSkillsGiveTheFixedText) {
  RenderedSkillsPrompt none = render_skills_prompt({}, "chat", std::nullopt, kChatTools);
  EXPECT_EQ(none.prompt_text, "No specialized skills are currently available in this runtime.");
}

TEST(SkillContext, SessionScopeAlwaysTurnScopeOnlyWithHints) {
  std::vector<SkillRecord> skills = {skill("sess", "activationScope: session\n"), skill("turny", ""),
                                     skill("Cased", "activationScope: session\n")};
  Json metadata{{"activeSkills", {"sess", "turny", "cased"}}};
  SkillContext plain = build_skill_context(skills, "chat", metadata, kChatTools);
  EXPECT_EQ(plain.selected_names, (std::vector<std::string>{"sess"}));
  metadata["taskHints"] = Json{{"skills", {"turny"}}};
  SkillContext hinted = build_skill_context(skills, "chat", metadata, kChatTools);
  EXPECT_EQ(hinted.selected_names, (std::vector<std::string>{"sess", "turny"}));
  SkillsPromptSection section = format_skills_prompt_section(hinted);
  EXPECT_EQ(section.section,
            "You have access to specialized skills in this runtime.\n"
            "Keep full skill bodies out of context until they are actually needed.\n"
            "Skills listed later in the activated-skills section are already active. Do not invoke them again unless "
            "activation explicitly failed.\n"
            "Only the inactive skills listed below may need manual invocation.\n"
            "When a task clearly matches one of the inactive skills below, call `Operate(resource=\"skills\", "
            "operation=\"invoke\", input={ \"name\": \"skill-name\" })` to load the full instructions, references, "
            "scripts, and rules into the current session.\n"
            "If the user explicitly names a skill, invoke it before proceeding.\n"
            "Already active in this session: sess, turny.\n"
            "\n"
            "Inactive skills available for manual invocation:\n"
            "- Cased: Cased does things");
  EXPECT_EQ(section.prompt_text, section.section +
                                     "\n\nActivated skills for this session:\n### sess [inline]\nBody\n\n\n### "
                                     "turny [inline]\nBody");
}

TEST(SkillContext, HiddenDisabledAndModes) {
  std::vector<SkillRecord> skills = {skill("hid", "hidden: true\nactivationScope: session\n"),
                                     skill("off", "activationScope: session\n", "Body", true),
                                     skill("chatty", "allowedRuntimeModes: [chat]\n"),
                                     skill("every", "allowedRuntimeModes: ['*']\nactivationHint: asked\n")};
  Json metadata{{"activeSkills", {"hid", "off"}}};
  SkillContext team = build_skill_context(skills, "default", metadata, kChatTools);
  EXPECT_EQ(team.selected_names, (std::vector<std::string>{"hid"}));
  ASSERT_EQ(team.visible_entries.size(), 2u);
  EXPECT_TRUE(format_skills_prompt_section(team).section.ends_with(
      "- chatty: chatty does things\n- every: every does things\n  Activate when: asked"));
  for (const char* mode : {"team", "chatroom", "chat", ""})
    EXPECT_EQ(build_skill_context(skills, mode, std::nullopt, kChatTools).visible_entries.size(), 2u) << mode;
  EXPECT_EQ(build_skill_context(skills, "wander", std::nullopt, kChatTools).visible_entries.size(), 1u);
  EXPECT_TRUE(find_skill_entry(skills, " OFF ").has_value());
  EXPECT_FALSE(find_skill_entry(skills, " ").has_value());
}

TEST(SkillContext, ToolNarrowingAndManualInvocation) {
  std::vector<SkillRecord> skills = {skill("pack", "tool-pack: wander\nactivationScope: session\n"),
                                     skill("block", "blockedTools: [RESOURCE]\nactivationScope: session\n")};
  SkillContext one = build_skill_context(skills, "chat", Json{{"activeSkills", {"pack"}}}, kChatTools);
  EXPECT_EQ(one.tool_names, (std::vector<std::string>{"resource"}));
  SkillContext both = build_skill_context(skills, "chat", Json{{"activeSkills", {"pack", "block"}}}, kChatTools);
  EXPECT_TRUE(both.tool_names.empty());
  SkillContext capital = build_skill_context(skills, "chat", std::nullopt, {"Workflow"});
  EXPECT_FALSE(capital.manual_invocation);
  EXPECT_EQ(format_skills_prompt_section(capital).section,
            "You have access to specialized skills in this runtime.\nManual skill invocation is unavailable here, so "
            "only rely on skills that are already active in this session.\n\nAvailable skills:\n- pack: pack does "
            "things\n- block: block does things");
  SkillContext all_active = build_skill_context(skills, "chat", Json{{"activeSkills", {"pack", "block"}}}, {"skill"});
  EXPECT_TRUE(format_skills_prompt_section(all_active)
                  .section.ends_with("All visible skills for this runtime are already active."));
  EXPECT_EQ(normalize_skill_runtime_mode(" Image-Gen "), "image-generation");
  EXPECT_EQ(normalize_skill_runtime_mode("background"), "background-maintenance");
  EXPECT_EQ(normalize_skill_runtime_mode("video-generation"), "video-generation");
}

TEST(SkillContext, BodiesAreCutAndModifiersMerged) {
  std::vector<SkillRecord> skills = {
      skill("a", "maxPromptChars: 3\nhookMode: forked\npromptPrefix: P1\nactivationScope: session\n", "技能正文"),
      skill("b", "promptPrefix: ' '\ncontextNote: N\nactivationScope: session\n", " ")};
  SkillContext context = build_skill_context(skills, "chat", Json{{"activeSkills", {"a", "b"}}}, kChatTools);
  EXPECT_EQ(context.activated_bodies, "### a [forked]\n技能正\n");
  EXPECT_EQ(context.prompt_prefix, "P1");
  EXPECT_EQ(context.context_note, "N");
  EXPECT_EQ(session_active_skills(skills, "chat", Json{{"activeSkills", {"a"}}}),
            (std::vector<std::pair<std::string, std::string>>{{"a", "a does things"}}));
}

SkillRuntimeEntry inline_entry(std::string name, std::string body, std::optional<uint64_t> budget = std::nullopt,
                               std::optional<std::string> prefix = std::nullopt) {
  SkillRuntimeEntry entry;
  entry.name = std::move(name);
  entry.body = std::move(body);
  entry.metadata.max_prompt_chars = budget;
  entry.metadata.prompt_prefix = std::move(prefix);
  return entry;
}

TEST(SkillRuntimeModifiers, InlineBlockSeparatorsBudgetsAndBlankBodies) {
  struct Case {
    std::vector<SkillRuntimeEntry> selected;
    std::string bodies;
    std::string prefix;
    std::vector<std::string> names;
  };
  const std::string long_body(5000, 'x');
  const std::string exact_body(3200, 'y');
  const Case cases[] = {
      {{}, "", "", {}},
      // The first entry's own line feed and the two separating ones.
      {{inline_entry("a", " A "), inline_entry("b", "B")}, "### a [inline]\nA\n\n\n### b [inline]\nB\n", "", {"a", "b"}},
      // A blank body adds its name and its prefix, but no entry and no separator.
      {{inline_entry("a", "A"), inline_entry("blank", " \n\t ", std::nullopt, " P "), inline_entry("c", "C")},
       "### a [inline]\nA\n\n\n### c [inline]\nC\n",
       "P",
       {"a", "blank", "c"}},
      {{inline_entry("empty", "", std::nullopt, "P1"), inline_entry("b", "B", std::nullopt, "   ")},
       "### b [inline]\nB\n",
       "P1",
       {"empty", "b"}},
      // A budget of 0 leaves nothing to inline.
      {{inline_entry("zero", "Body", 0), inline_entry("b", "B")}, "### b [inline]\nB\n", "", {"zero", "b"}},
      {{inline_entry("long", long_body)}, "### long [inline]\n" + long_body.substr(0, 3200) + "\n", "", {"long"}},
      {{inline_entry("exact", exact_body)}, "### exact [inline]\n" + exact_body + "\n", "", {"exact"}},
      {{inline_entry("wide", "技能正文", 2)}, "### wide [inline]\n技能\n", "", {"wide"}},
  };
  for (const Case& c : cases) {
    SkillRuntimeModifiers merged = merge_skill_runtime_modifiers(c.selected);
    EXPECT_EQ(merged.activated_bodies, c.bodies) << c.names.size();
    EXPECT_EQ(merged.prompt_prefix, c.prefix);
    EXPECT_EQ(merged.names, c.names);
  }
}

TEST(SkillRuntimeEntry, WritingStyleScopesAndFingerprints) {
  EXPECT_EQ(build_skill_runtime_entry(skill("Writing-Style", "activationScope: session\n")).metadata.activation_scope,
            "turn");
  EXPECT_EQ(
      build_skill_runtime_entry(skill("writing-style-creator", "activationScope: session\n")).metadata.activation_scope,
      "session");
  EXPECT_EQ(build_skill_runtime_entry(skill("writing-style-creator", "")).metadata.activation_scope, "turn");

  SkillRecord unset = skill("x", "");
  unset.is_builtin = std::nullopt;
  SkillRecord off = skill("x", "");
  EXPECT_FALSE(build_skill_runtime_entry(unset).is_builtin);
  EXPECT_NE(build_skill_runtime_entry(unset).watch_fingerprint, build_skill_runtime_entry(off).watch_fingerprint);
  EXPECT_EQ(build_skill_runtime_entry(skill("h", "hidden: true\n")).watch_fingerprint,
            build_skill_runtime_entry(skill("h", "hidden: false\n")).watch_fingerprint);
  std::string print = build_skill_runtime_entry(off).watch_fingerprint;
  EXPECT_FALSE(print.empty());
  EXPECT_LE(print.size(), 16u);
  EXPECT_NE(print.front(), '0');
  EXPECT_EQ(print.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(SkillRuntimeEntry, ListingSkipsHiddenAndBodiesOnRequest) {
  std::vector<SkillRecord> skills = {skill("a", ""), skill("h", "hidden: yes\n"), skill("z", "", "Zed")};
  std::vector<SkillRuntimeEntry> entries = build_skill_catalog_snapshot(skills);
  Json with = skill_listing_entries(skills, entries, "cat", "disc", true);
  ASSERT_EQ(with.size(), 2u);
  EXPECT_EQ(with[1]["body"], "Zed");
  EXPECT_EQ(with[1]["catalogFingerprint"], "cat");
  EXPECT_EQ(with[1]["discoveryFingerprint"], "disc");
  EXPECT_EQ(with[1]["sourceScope"], "user");
  Json without = skill_listing_entries(skills, entries, "cat", "disc", false);
  EXPECT_FALSE(without[0].contains("body"));
}

TEST(SkillContext, SummaryCountsLinesAndCharacters) {
  RuntimeContextBundleSummary s =
      summarize_runtime_context_bundle(ContextBundleParts{.runtime_mode = "team",
                                                          .available_tools = "Read\n \nWrite\r\n\u3000\nbash",
                                                          .active_skill_count = 2,
                                                          .context_line = "模式",
                                                          .host_environment = "ab",
                                                          .active_speaker = "",
                                                          .memory_section = std::string("记忆x"),
                                                          .asset_note = "n",
                                                          .skill_prefix = " p ",
                                                          .skill_suffix = "s",
                                                          .final_prompt = "全部"});
  RuntimeContextBundleSummary want{.runtime_mode = "team",
                                   .tool_count = 3,
                                   .active_skill_count = 2,
                                   .project_context_chars = 2,
                                   .host_context_chars = 2,
                                   .advisor_context_chars = 0,
                                   .memory_chars = 3,
                                   .subjects_chars = 1,
                                   .prompt_prefix_chars = 3,
                                   .prompt_suffix_chars = 1,
                                   .final_prompt_chars = 2};
  EXPECT_EQ(s, want);
  EXPECT_EQ(summarize_runtime_context_bundle(ContextBundleParts{}).memory_chars, 0);
  EXPECT_EQ(summarize_runtime_context_bundle(ContextBundleParts{.available_tools = ""}).tool_count, 0);
}

}  // namespace
}  // namespace zarvo
