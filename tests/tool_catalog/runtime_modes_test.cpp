// Parsing runtime mode texts and the per-mode tool families and built-in
// tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/runtime_modes.h"

namespace zarvo {
namespace {

using Mode = RuntimeMode;

std::vector<std::string> texts(std::span<const std::string_view> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

TEST(ParseRuntimeMode, BothParsersOnTheSameTexts) {
  struct Case {
    std::string_view text;
    Mode parsed;                       // parse_runtime_mode
    std::optional<Mode> skill_parsed;  // parse_skill_runtime_mode
  };
  const Case cases[] = {
      {"", Mode::Chat, std::nullopt},
      {" \t\n", Mode::Chat, std::nullopt},
      {"chat", Mode::Chat, Mode::Chat},
      {"team", Mode::Chat, Mode::Chat},
      {"TEAM", Mode::Chat, Mode::Chat},
      {"team ", Mode::Chat, Mode::Chat},
      {"default", Mode::Chat, Mode::Chat},
      {"chatroom", Mode::Chat, Mode::Chat},
      {"editor", Mode::Chat, std::nullopt},
      {"Wander", Mode::Wander, Mode::Wander},
      {" KNOWLEDGE\t", Mode::Knowledge, Mode::Knowledge},
      {"Image_Generation", Mode::Generation, Mode::Generation},
      {"image-generation", Mode::Generation, Mode::Generation},
      {"Video_Generation", Mode::Generation, Mode::Generation},
      {"VIDEO-GENERATION", Mode::Generation, Mode::Generation},
      {"manuscript_editor", Mode::ManuscriptEditor, Mode::ManuscriptEditor},
      {"MANUSCRIPT-EDITOR", Mode::ManuscriptEditor, Mode::ManuscriptEditor},
      {"torvane", Mode::Torvane, Mode::Torvane},
      {"background-maintenance", Mode::BackgroundMaintenance, Mode::BackgroundMaintenance},
      {"background_maintenance", Mode::Chat, std::nullopt},
      {"diagnostics", Mode::Diagnostics, Mode::Diagnostics},
      {"knowledge base", Mode::Chat, std::nullopt},
      // Unicode white space around the text is removed.
      {"\xE3\x80\x80wander\xC2\xA0", Mode::Wander, Mode::Wander},
      // Full lower-casing: KELVIN SIGN lower-cases to "k".
      {"\xE2\x84\xAAnowledge", Mode::Knowledge, Mode::Knowledge},
      // Other non-ASCII letters lower-case to non-ASCII text, which matches nothing.
      {"t\xC3\x89"
       "am",
       Mode::Chat, std::nullopt},
      {"\xC4\xB0mage-generation", Mode::Chat, std::nullopt},  // capital I with dot above
      // Invalid UTF-8 matches nothing.
      {"team\xFF", Mode::Chat, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_runtime_mode(c.text), c.parsed) << c.text;
    EXPECT_EQ(parse_skill_runtime_mode(c.text), c.skill_parsed) << c.text;
  }
}

TEST(RuntimeModeTables, FamiliesAndBuiltinToolsPerMode) {
  struct Case {
    Mode mode;
    std::vector<std::string> families;
    std::vector<std::string> tools;
  };
  const Case cases[] = {
      {Mode::Wander, {"resource"}, {"Read", "List", "Search"}},
      {Mode::Chat, {"shell", "resource", "workflow"}, {"Read", "List", "Search", "Write", "Operate", "shell"}},
      {Mode::ManuscriptEditor, {"workflow"}, {"Write"}},
      {Mode::Generation, {"shell", "resource", "workflow"}, {"Read", "List", "Search", "Operate", "shell"}},
      {Mode::Knowledge, {"shell", "resource", "workflow"}, {"Read", "List", "Search", "Operate", "shell"}},
      {Mode::Torvane, {"resource", "workflow"}, {"Read", "List", "Search", "Write", "Operate"}},
      {Mode::BackgroundMaintenance, {"shell", "workflow"}, {"Read", "List", "Search", "Operate", "shell"}},
      {Mode::Diagnostics, {"shell", "resource", "workflow"}, {"Read", "List", "Search", "Write", "Operate", "shell"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(mode_tool_families(c.mode)), c.families) << static_cast<int>(c.mode);
    EXPECT_EQ(texts(mode_builtin_tools(c.mode)), c.tools) << static_cast<int>(c.mode);
  }
  // Reached through the parser, as callers do.
  EXPECT_EQ(texts(mode_builtin_tools(parse_runtime_mode("manuscript_editor"))), std::vector<std::string>{"Write"});
  EXPECT_EQ(texts(mode_tool_families(parse_runtime_mode("wander"))), std::vector<std::string>{"resource"});
}

}  // namespace
}  // namespace zarvo
