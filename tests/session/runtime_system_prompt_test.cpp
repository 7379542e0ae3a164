// The runtime system prompt's layouts over a temporary resource folder, the
// torvane profile block, the size report and the warmed shortcut.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/runtime_prompt_texts.h"
#include "agent/runtime_system_prompt.h"
#include "agent/runtime_system_prompt_layouts.h"
#include "app_state/app_state.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Parts as a session-less turn on this host gives them, with every block filled.
RuntimePromptParts sample_parts(const std::string& mode) {
  RuntimePromptParts p;
  p.runtime_mode = mode;
  p.context.available_tools = "Read\nWrite\n\n";
  p.context.context_line = "runtime_mode=" + mode + "; host_os=linux";
  p.context.skills_section = "SKILLS";
  p.context.skill_prompt_prefix = " PREFIX ";
  p.context.skill_prompt_suffix = "SUFFIX";
  p.context.active_speaker = "SPEAKER";
  p.context.explicit_knowledge_refs = "KNOWLEDGE";
  p.context.explicit_asset_refs = "ASSETS";
  p.context.active_media_task = "MEDIA";
  p.context.host_environment = "HOST";
  p.context.active_skill_count = 2;
  p.context.subagent_role_overlay = "OVERLAY";
  p.root = "/w";
  p.working_directory = "/w/pkg";
  p.asset_note = asset_library_note(p.root);
  p.memory_section = "Long-term memory recall:\nM";
  p.brand_account_sample = "BRAND";
  p.current_date = "123";
  return p;
}

class Resources {
 public:
  explicit Resources(const testing::TempEnv& env) : dir_(env.root() / "res") { fs::create_directories(dir_); }
  void put(const std::string& name, const std::string& text) { testing::write_file(dir_ / name, text); }
  std::vector<fs::path> dirs() const { return {dir_}; }

 private:
  fs::path dir_;
};

// Positions of the parts in order; fails when one is missing or out of order.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    at = found + part.size();
  }
}

TEST(RuntimeSystemPrompt, StandardLayoutFillsEveryVariableAndKeepsTheOrder) {
  testing::TempEnv env;
  Resources res(env);
  res.put("runtime/pi/system_base.txt",
          "T {{available_tools}}|{{skills_path}}|{{subjects_path}}|{{current_working_directory}}|{{memory_section}}|"
          "{{current_date}}|{{pi_documentation}}");
  RuntimePrompt prompt = assemble_runtime_prompt(sample_parts("chat"), res.dirs());
  expect_in_order(prompt.system_prompt,
                  {"PREFIX\n\nT Read\nWrite", "|/w/skills|/w/assets|/w/pkg|Long-term memory recall:\nM|123|",
                   "GTK/WebKitGTK", "\n\nVideo And Media Tools:", "\n\nOVERLAY", "\n\nLong-term memory recall:\nM",
                   "\n\nBRAND", "\n\nRuntime tool note:\n", "resource.\n\nCollaboration surface rules:\n",
                   "purpose.\n\nSUFFIX\n\nKNOWLEDGE\n\nASSETS\n\nSPEAKER\n\nMEDIA"});
  EXPECT_EQ(prompt.system_prompt.rfind("MEDIA"), prompt.system_prompt.size() - 5);
  EXPECT_FALSE(contains(prompt.system_prompt, "Image generation default parameters"));

  RuntimePromptParts p = sample_parts("chat");
  const RuntimeContextBundleSummary& s = prompt.summary;
  EXPECT_EQ(s.runtime_mode, "chat");
  EXPECT_EQ(s.tool_count, 2);
  EXPECT_EQ(s.active_skill_count, 2);
  EXPECT_EQ(s.project_context_chars, int64_t(text_char_count(p.context.context_line)));
  EXPECT_EQ(s.host_context_chars, 4);
  EXPECT_EQ(s.advisor_context_chars, 7);
  EXPECT_EQ(s.memory_chars, int64_t(text_char_count(*p.memory_section)));
  EXPECT_EQ(s.subjects_chars, int64_t(text_char_count(p.asset_note)));
  EXPECT_EQ(s.prompt_prefix_chars, 8);  // counted before trimming
  EXPECT_EQ(s.prompt_suffix_chars, 6);
  EXPECT_EQ(s.final_prompt_chars, int64_t(text_char_count(prompt.system_prompt)));
}

TEST(RuntimeSystemPrompt, EmptyRootGivesBareSuffixes) {
  testing::TempEnv env;
  Resources res(env);
  res.put("runtime/pi/system_base.txt", "{{skills_path}}|{{subjects_section}}");
  RuntimePromptParts p = sample_parts("chat");
  p.root = "";
  p.asset_note = asset_library_note("");
  std::string text = assemble_runtime_prompt(p, res.dirs()).system_prompt;
  EXPECT_TRUE(contains(text, "/skills|Assets root: assets\n")) << text;
}

TEST(RuntimeSystemPrompt, ModeAgentTexts) {
  testing::TempEnv env;
  Resources res(env);
  res.put("runtime/pi/system_base.txt", "BASE");
  const std::string& image = image_generation_defaults_text();
  const std::string& video = video_generation_rules_text();
  // No agent files yet: the defaults alone.
  expect_in_order(assemble_runtime_prompt(sample_parts("torvane"), res.dirs()).system_prompt,
                  {"BASE\n\n" + image + "\n\n" + video + "\n\nVideo And Media Tools:"});
  expect_in_order(assemble_runtime_prompt(sample_parts("image-generation"), res.dirs()).system_prompt,
                  {"BASE\n\n" + image + "\n\nVideo And Media Tools:"});
  EXPECT_FALSE(contains(assemble_runtime_prompt(sample_parts("video-generation"), res.dirs()).system_prompt, image));

  res.put("runtime/agents/torvane/base.txt", "TORVANE AGENT\n");
  res.put("runtime/agents/image_generation/base.txt", "IMAGE AGENT");
  expect_in_order(assemble_runtime_prompt(sample_parts("torvane"), res.dirs()).system_prompt,
                  {"BASE\n\nTORVANE AGENT\n\n" + image + "\n\n" + video});
  expect_in_order(assemble_runtime_prompt(sample_parts("image-generation"), res.dirs()).system_prompt,
                  {"BASE\n\nIMAGE AGENT\n\n" + image});
}

TEST(RuntimeSystemPrompt, ManuscriptEditorLayoutWithAndWithoutItsTemplate) {
  testing::TempEnv env;
  Resources res(env);
  res.put("runtime/pi/system_base.txt", "BASE");
  // Missing, blank, and the underscore spelling of the mode: the standard layout.
  EXPECT_TRUE(contains(assemble_runtime_prompt(sample_parts("manuscript-editor"), res.dirs()).system_prompt, "BASE"));
  res.put("runtime/pi/manuscript_editor.txt", " \n ");
  EXPECT_TRUE(contains(assemble_runtime_prompt(sample_parts("manuscript-editor"), res.dirs()).system_prompt, "BASE"));
  res.put("runtime/pi/manuscript_editor.txt", "ED {{available_tools}}|{{project_context}}|{{current_date}}");
  EXPECT_TRUE(contains(assemble_runtime_prompt(sample_parts("manuscript_editor"), res.dirs()).system_prompt, "BASE"));

  RuntimePrompt prompt = assemble_runtime_prompt(sample_parts("manuscript-editor"), res.dirs());
  EXPECT_EQ(prompt.system_prompt,
            "PREFIX\n\nED Read\nWrite\n\n|runtime_mode=manuscript-editor; host_os=linux|123\n\nOVERLAY\n\nSUFFIX\n\n"
            "KNOWLEDGE\n\nASSETS\n\nBRAND\n\nSPEAKER\n\nMEDIA");
  EXPECT_EQ(prompt.summary.memory_chars, int64_t(text_char_count("Long-term memory recall:\nM")));
}

TEST(RuntimeSystemPrompt, WanderLayout) {
  testing::TempEnv env;
  Resources res(env);
  RuntimePromptParts p = sample_parts("wander");
  p.memory_section.reset();
  p.brand_account_sample.reset();
  std::string text = assemble_runtime_prompt(p, res.dirs()).system_prompt;
  EXPECT_EQ(text, "PREFIX\n\n" + wander_introduction_text() + "\n\nRuntime context: " + p.context.context_line +
                      "\n\nHost runtime context:\nHOST\n\nOVERLAY\n\n" + media_tools_note_text() +
                      "\n\nAvailable tools:\nRead\nWrite\n\n\n\nSkill guidance:\nSKILLS\n\nKNOWLEDGE\n\nASSETS\n\n"
                      "SPEAKER\n\nMEDIA\n\nSUFFIX");
  p.context = TurnContext{.context_line = "runtime_mode=wander", .host_environment = "HOST"};
  EXPECT_EQ(assemble_runtime_prompt(p, res.dirs()).system_prompt,
            wander_introduction_text() + "\n\nRuntime context: runtime_mode=wander\n\nHost runtime context:\nHOST\n\n" +
                media_tools_note_text());
}

TEST(RuntimeSystemPrompt, FallbackLayoutWithoutSystemBase) {
  testing::TempEnv env;
  Resources res(env);
  RuntimePrompt prompt = assemble_runtime_prompt(sample_parts("team"), res.dirs());
  const std::string& text = prompt.system_prompt;
  EXPECT_EQ(text.rfind("You are the Zarvo desktop AI runtime inside this app for mode `team`.", 0), 0u);
  expect_in_order(text, {"Host runtime context: HOST\n\nCollaboration surface rules:\n",
                         "purpose.\n\nKNOWLEDGE\n\nASSETS\n\nBRAND\n\nSPEAKER\n\nMEDIA"});
  for (const char* left_out : {"PREFIX", "SUFFIX", "OVERLAY", "Long-term memory", "Runtime tool note:", "Video And"})
    EXPECT_FALSE(contains(text, left_out)) << left_out;
  RuntimeContextBundleSummary want;
  want.runtime_mode = "team";
  want.final_prompt_chars = int64_t(text_char_count(text));
  // One tool line for each of the mode's six built-in tools.
  want.tool_count = 6;
  EXPECT_EQ(prompt.summary, want);
}

TEST(RuntimeSystemPrompt, TorvaneProfileBlock) {
  TorvaneProfileBundle bundle;
  bundle.profile_root = "/w/torvane/profile";
  bundle.agent_md = std::string(6100, 'a');
  bundle.soul_md = "SOUL";
  bundle.bootstrap_md = "BOOT";
  bundle.onboarding_state = Json{{"stepIndex", 3.5}};
  std::string block = torvane_profile_block(bundle, false);
  expect_in_order(block,
                  {"\n\n## Zarvo 个性化档案（空间隔离）\n- ProfileRoot: /w/torvane/profile\n",
                   "<torvane_agent_md>\n" + std::string(5999, 'a') + "…\n</torvane_agent_md>\n",
                   "<torvane_soul_md>\nSOUL\n</torvane_soul_md>\n", "<torvane_identity_md>\n\n</torvane_identity_md>\n",
                   "- stepIndex: 0\n", "<torvane_bootstrap>\nBOOT\n</torvane_bootstrap>\n"});
  EXPECT_FALSE(contains(block, "PowerShell"));

  block = torvane_profile_block(bundle, true);
  EXPECT_TRUE(contains(block, "<torvane_soul_md skipped=\"active-member-speaker\">\nSoul.md belongs"));
  EXPECT_FALSE(contains(block, "SOUL"));

  struct Case {
    Json onboarding;
    std::string want;  // empty: no bootstrap section
  } cases[] = {{Json{{"stepIndex", 4}}, "- stepIndex: 4\n"},
               {Json{{"stepIndex", -2}}, "- stepIndex: -2\n"},
               {Json{{"stepIndex", "3"}}, "- stepIndex: 0\n"},
               {Json{{"stepIndex", 18446744073709551615ull}}, "- stepIndex: 0\n"},
               {Json{{"flowMode", "screen-flow"}}, ""},
               {Json{{"completedAt", "2026-01-01"}}, ""},
               {Json{{"completedAt", "  "}}, "- stepIndex: 0\n"}};
  for (const Case& c : cases) {
    bundle.onboarding_state = c.onboarding;
    block = torvane_profile_block(bundle, false);
    if (c.want.empty()) EXPECT_FALSE(contains(block, "首次设定引导状态")) << c.onboarding.dump();
    else EXPECT_TRUE(contains(block, c.want)) << c.onboarding.dump();
  }
  bundle.onboarding_state = Json::object();
  bundle.bootstrap_md = " ";
  EXPECT_FALSE(contains(torvane_profile_block(bundle, false), "首次设定引导状态"));
}

TEST(RuntimeSystemPrompt, WarmedShortcutServesSessionlessCallsOnly) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(state->runtime_warm->state
                  .with([](RuntimeWarmState& warm) {
                    warm.entries["chat"] = RuntimeWarmEntry{.mode = "chat", .system_prompt = "WARM CHAT"};
                    warm.entries["wander"] = RuntimeWarmEntry{.mode = "wander", .system_prompt = "   "};
                  })
                  .ok());
  EXPECT_EQ(runtime_system_prompt_text(*state, "chat", std::nullopt), "WARM CHAT");
  EXPECT_NE(runtime_system_prompt_text(*state, "chat", std::nullopt, true), "WARM CHAT");
  EXPECT_NE(runtime_system_prompt_text(*state, "chat", std::string("s-1")), "WARM CHAT");
  std::string wander = runtime_system_prompt_text(*state, "wander", std::nullopt);
  EXPECT_TRUE(contains(wander, wander_introduction_text()));
  EXPECT_TRUE(contains(wander, "host_os=linux; path_style=posix"));
}

TEST(RuntimeSystemPrompt, BuiltFromTheShippedTemplatesForThisHost) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  for (const char* mode : {"team", "torvane", "manuscript-editor", "image-generation", "wander"}) {
    RuntimePrompt prompt = build_runtime_system_prompt(*state, mode, std::nullopt, true);
    std::string lower = text_ascii_lower(prompt.system_prompt);
    EXPECT_FALSE(contains(lower, "powershell")) << mode;
    EXPECT_FALSE(contains(lower, "host_os=windows")) << mode;
    EXPECT_FALSE(contains(prompt.system_prompt, "{{")) << mode;
    EXPECT_TRUE(contains(prompt.system_prompt, host_environment_prompt(current_host_environment()))) << mode;
    EXPECT_EQ(prompt.summary.final_prompt_chars, int64_t(text_char_count(prompt.system_prompt)));
  }
  std::string team = runtime_system_prompt_text(*state, "team", std::nullopt, true);
  EXPECT_TRUE(contains(team, "Runtime tool note:"));
  EXPECT_TRUE(contains(team, "Collaboration surface rules:"));
}

TEST(RuntimePromptTemplates, ShippedTemplatesHoldTheirPlaceholders) {
  auto read = [](const char* name) { return read_prompt_resource(name).value_or(""); };
  std::string base = read("runtime/pi/system_base.txt");
  for (const char* name : {"available_tools",
                           "workspace_root",
                           "current_space_root",
                           "skills_path",
                           "knowledge_path",
                           "knowledge_redbook_path",
                           "knowledge_youtube_path",
                           "advisors_path",
                           "manuscripts_path",
                           "media_path",
                           "subjects_path",
                           "torvane_path",
                           "torvane_profile_path",
                           "memory_path",
                           "project_context",
                           "host_runtime_context",
                           "skills_section",
                           "memory_section",
                           "subjects_section",
                           "current_date",
                           "current_working_directory",
                           "pi_documentation"})
    EXPECT_TRUE(contains(base, std::string("{{") + name + "}}")) << name;
  std::string editor = read("runtime/pi/manuscript_editor.txt");
  for (const char* name :
       {"available_tools", "project_context", "host_runtime_context", "skills_section", "current_date"})
    EXPECT_TRUE(contains(editor, std::string("{{") + name + "}}")) << name;
  for (const char* name : {"runtime/pi/system_base.txt", "runtime/pi/manuscript_editor.txt",
                           "runtime/agents/torvane/base.txt", "runtime/agents/image_generation/base.txt"}) {
    std::string lower = text_ascii_lower(read(name));
    EXPECT_FALSE(lower.empty()) << name;
    EXPECT_FALSE(contains(lower, "powershell") || contains(lower, "windows")) << name;
  }
  EXPECT_EQ(pi_documentation_text().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace zarvo
