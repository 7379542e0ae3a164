// Reading a "SKILL.md": splitting off the front matter and reading its lines.
#include "skills/skill_document.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "helpers/text_basics.h"
#include "json/json_optional.h"

namespace zarvo {

namespace {

struct SplitDocument {
  bool has_front_matter = false;
  std::string front_matter;
  std::string body;
};

// Drops leading Unicode white space.
std::string_view trim_leading(std::string_view text) {
  size_t pos = 0;
  size_t len = 0;
  while (pos < text.size() && is_space_char_at(text, pos, len)) pos += len;
  return text.substr(pos);
}

SplitDocument split_document(std::string_view raw) {
  SplitDocument out;
  std::string normalized = normalize_skill_line_ends(raw);
  std::string_view text = trim_leading(normalized);
  if (text.starts_with("---\n")) {
    size_t close = text.find("\n---\n", 4);
    if (close != std::string_view::npos) {
      out.has_front_matter = true;
      out.front_matter = std::string(text.substr(4, close - 4));
      out.body = trim_text(text.substr(close + 5));
      return out;
    }
  }
  out.body = trim_text(text);
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

enum class Reading { kList, kText, kLowerText, kBool, kNumber };

struct MetadataKey {
  std::string_view key;
  int field;
  Reading reading;
};

constexpr std::array<MetadataKey, 41> kMetadataKeys{{
    {"allowedruntimemodes", 0, Reading::kList},
    {"runtime_modes", 0, Reading::kList},
    {"runtime-modes", 0, Reading::kList},
    {"allowedtoolpack", 1, Reading::kText},
    {"tool_pack", 1, Reading::kText},
    {"tool-pack", 1, Reading::kText},
    {"allowedtools", 2, Reading::kList},
    {"allowed_tools", 2, Reading::kList},
    {"allowed-tools", 2, Reading::kList},
    {"blockedtools", 3, Reading::kList},
    {"blocked_tools", 3, Reading::kList},
    {"blocked-tools", 3, Reading::kList},
    {"hookmode", 4, Reading::kText},
    {"hook_mode", 4, Reading::kText},
    {"hook-mode", 4, Reading::kText},
    {"autoactivate", 5, Reading::kBool},
    {"auto_activate", 5, Reading::kBool},
    {"auto-activate", 5, Reading::kBool},
    {"activationscope", 6, Reading::kLowerText},
    {"activation_scope", 6, Reading::kLowerText},
    {"activation-scope", 6, Reading::kLowerText},
    {"promptprefix", 7, Reading::kText},
    {"prompt_prefix", 7, Reading::kText},
    {"prompt-prefix", 7, Reading::kText},
    {"promptsuffix", 8, Reading::kText},
    {"prompt_suffix", 8, Reading::kText},
    {"prompt-suffix", 8, Reading::kText},
    {"contextnote", 9, Reading::kText},
    {"context_note", 9, Reading::kText},
    {"context-note", 9, Reading::kText},
    {"activationhint", 10, Reading::kText},
    {"activation_hint", 10, Reading::kText},
    {"activation-hint", 10, Reading::kText},
    {"maxpromptchars", 11, Reading::kNumber},
    {"max_prompt_chars", 11, Reading::kNumber},
    {"max-prompt-chars", 11, Reading::kNumber},
    {"hidden", 12, Reading::kBool},
    {"internal", 12, Reading::kBool},
    {"hidefromlist", 12, Reading::kBool},
    {"hide_from_list", 12, Reading::kBool},
    {"hide-from-list", 12, Reading::kBool},
}};

std::string strip_quote_runs(std::string_view text, char quote) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == quote) ++begin;
  while (end > begin && text[end - 1] == quote) --end;
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> read_list(std::string_view value) {
  if (value.size() > 1 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string piece = strip_quote_runs(strip_quote_runs(trim_view(value.substr(start, comma - start)), '"'), '\'');
    if (!piece.empty()) out.push_back(std::move(piece));
    if (comma == value.size()) break;
    start = comma + 1;
  }
  return out;
}

std::optional<uint64_t> read_count(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  uint64_t out = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return out;
}

std::optional<std::string> read_text(std::string_view value) {
  std::string text = unquote_front_matter_value(value);
  if (text.empty()) return std::nullopt;
  return text;
}

void set_field(SkillMetadataRecord& m, const MetadataKey& key, std::string_view value) {
  switch (key.field) {
    case 0: m.allowed_runtime_modes = read_list(value); break;
    case 1: m.allowed_tool_pack = read_text(value); break;
    case 2: m.allowed_tools = read_list(value); break;
    case 3: m.blocked_tools = read_list(value); break;
    case 4: m.hook_mode = read_text(value); break;
    case 5: m.auto_activate = parse_front_matter_bool(value); break;
    case 6: {
      auto text = read_text(value);
      m.activation_scope = text ? std::optional<std::string>(text_ascii_lower(*text)) : std::nullopt;
      break;
    }
    case 7: m.prompt_prefix = read_text(value); break;
    case 8: m.prompt_suffix = read_text(value); break;
    case 9: m.context_note = read_text(value); break;
    case 10: m.activation_hint = read_text(value); break;
    case 11: m.max_prompt_chars = read_count(value); break;
    case 12: m.hidden = parse_front_matter_bool(value); break;
    default: break;
  }
}

// Leading white-space characters (not bytes) of a line.
size_t indentation(std::string_view line) {
  size_t count = 0;
  size_t pos = 0;
  size_t len = 0;
  while (pos < line.size() && is_space_char_at(line, pos, len)) {
    pos += len;
    ++count;
  }
  return count;
}


}  // namespace

std::string normalize_skill_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

SkillDocument parse_skill_document(std::string_view text) {
  SplitDocument split = split_document(text);
  SkillDocument out;
  out.body = std::move(split.body);
  if (!split.has_front_matter) return out;
  for (std::string_view raw : split_lines(split.front_matter)) {
    std::string_view line = trim_view(raw);
    if (line.empty() || line.starts_with('#')) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = text_ascii_lower(trim_view(line.substr(0, colon)));
    std::string_view value = trim_view(line.substr(colon + 1));
    for (const MetadataKey& known : kMetadataKeys) {
      if (known.key != key) continue;
      set_field(out.metadata, known, value);
      break;
    }
  }
  return out;
}

std::optional<std::string> front_matter_value(std::string_view text, std::initializer_list<std::string_view> keys) {
  SplitDocument split = split_document(text);
  if (!split.has_front_matter) return std::nullopt;
  std::vector<std::string> wanted;
  for (std::string_view key : keys) wanted.push_back(text_ascii_lower(trim_view(key)));
  std::vector<std::string_view> lines = split_lines(split.front_matter);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = trim_view(lines[i]);
    if (line.empty() || line.starts_with('#')) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key = text_ascii_lower(trim_view(line.substr(0, colon)));
    if (std::find(wanted.begin(), wanted.end(), key) == wanted.end()) continue;
    std::string_view rest = trim_view(line.substr(colon + 1));
    std::string value;
    if (rest == ">" || rest == "|") {
      size_t own = indentation(lines[i]);
      std::vector<std::string> taken;
      for (size_t j = i + 1; j < lines.size(); ++j) {
        if (!is_blank(lines[j]) && indentation(lines[j]) <= own) break;
        taken.push_back(trim_text(lines[j]));
      }
      value = trim_text(join_texts(taken, rest == ">" ? " " : "\n"));
    } else {
      value = trim_text(unquote_front_matter_value(rest));
    }
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

bool parse_front_matter_bool(std::string_view value) {
  std::string text = text_ascii_lower(trim_view(value));
  return text == "1" || text == "on" || text == "yes" || text == "true";
}

std::string unquote_front_matter_value(std::string_view value) {
  return strip_quote_runs(strip_quote_runs(trim_view(value), '"'), '\'');
}

std::string normalize_activation_scope(const std::optional<std::string>& scope) {
  if (!scope) return "turn";
  std::string text = text_ascii_lower(trim_view(*scope));
  if (text.empty() || text == "turn" || text == "single-turn" || text == "single_turn" || text == "ephemeral")
    return "turn";
  return "session";
}

Json skill_metadata_json(const SkillMetadataRecord& m) {
  Json out = Json::object();
  out["allowedRuntimeModes"] = m.allowed_runtime_modes;
  out["allowedToolPack"] = text_or_null(m.allowed_tool_pack);
  out["allowedTools"] = m.allowed_tools;
  out["blockedTools"] = m.blocked_tools;
  out["hookMode"] = text_or_null(m.hook_mode);
  out["autoActivate"] = m.auto_activate;
  out["activationScope"] = text_or_null(m.activation_scope);
  out["promptPrefix"] = text_or_null(m.prompt_prefix);
  out["promptSuffix"] = text_or_null(m.prompt_suffix);
  out["contextNote"] = text_or_null(m.context_note);
  out["activationHint"] = text_or_null(m.activation_hint);
  out["maxPromptChars"] = m.max_prompt_chars ? Json(*m.max_prompt_chars) : Json(nullptr);
  out["hidden"] = m.hidden;
  static constexpr std::array<std::string_view, 13> kOrder{
      "allowedRuntimeModes", "allowedToolPack", "allowedTools", "blockedTools", "hookMode",
      "autoActivate",        "activationScope", "promptPrefix", "promptSuffix", "contextNote",
      "activationHint",      "maxPromptChars",  "hidden"};
  return with_member_order(std::move(out), kOrder);
}

}  // namespace zarvo
