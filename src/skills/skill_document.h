// The "SKILL.md" text of a skill: its front matter (a restricted line format
// of "key: value" lines between two lines of three hyphens, not YAML) read
// into the skill's metadata, and the Markdown body after it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct SkillMetadataRecord {
  std::vector<std::string> allowed_runtime_modes;
  std::optional<std::string> allowed_tool_pack;
  std::vector<std::string> allowed_tools;
  std::vector<std::string> blocked_tools;
  std::optional<std::string> hook_mode;
  bool auto_activate = false;
  std::optional<std::string> activation_scope;
  std::optional<std::string> prompt_prefix;
  std::optional<std::string> prompt_suffix;
  std::optional<std::string> context_note;
  std::optional<std::string> activation_hint;
  std::optional<uint64_t> max_prompt_chars;
  bool hidden = false;

  bool operator==(const SkillMetadataRecord&) const = default;
};

struct SkillDocument {
  SkillMetadataRecord metadata;
  // The text after the front matter, trimmed (the whole text when there is none).
  std::string body;
};

// CR LF and a lone CR become LF.
std::string normalize_skill_line_ends(std::string_view text);

// Never fails: lines that do not fit are skipped, values that do not parse
// leave their field at its default.
SkillDocument parse_skill_document(std::string_view text);

// The first non-empty value of a front-matter line whose key (ASCII
// lower-cased) is one of `keys`; ">" and "|" take the more indented lines
// below, joined with a space or a line feed. None without a front matter.
std::optional<std::string> front_matter_value(std::string_view text, std::initializer_list<std::string_view> keys);

// "1", "on", "yes", "true" (trimmed, any ASCII case) are true.
bool parse_front_matter_bool(std::string_view value);
// Trimmed, then every '"' and then every '\'' removed from both ends.
std::string unquote_front_matter_value(std::string_view value);
// "turn" for absent, blank, "turn", "single-turn", "single_turn" and
// "ephemeral" (any ASCII case); "session" for anything else.
std::string normalize_activation_scope(const std::optional<std::string>& scope);

// The thirteen keys in declaration order, unset texts and counts as null.
Json skill_metadata_json(const SkillMetadataRecord& metadata);

}  // namespace zarvo
