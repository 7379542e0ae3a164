// Runtime entries of stored skills and their fingerprints.
#include "skills/skill_runtime_entry.h"

#include <cstdio>

#include "helpers/text_basics.h"
#include "helpers/siphash13.h"

namespace zarvo {

namespace {

void feed_text(SipHash13& hash, std::string_view text) {
  hash.write(text);
  hash.write(std::string_view("\xff", 1));
}

void feed_presence(SipHash13& hash, bool present) { hash.write_u64_le(present ? 1 : 0); }

void feed_optional_text(SipHash13& hash, const std::optional<std::string>& text) {
  feed_presence(hash, text.has_value());
  if (text) feed_text(hash, *text);
}

void feed_optional_bool(SipHash13& hash, const std::optional<bool>& flag) {
  feed_presence(hash, flag.has_value());
  if (flag) hash.write(std::string_view(*flag ? "\x01" : "\x00", 1));
}

void feed_list(SipHash13& hash, const std::vector<std::string>& items) {
  hash.write_u64_le(items.size());
  for (const std::string& item : items) feed_text(hash, item);
}

}  // namespace

std::string skill_entry_fingerprint(const SkillRecord& skill, const SkillDocument& document) {
  const SkillMetadataRecord& m = document.metadata;
  SipHash13 hash;
  feed_text(hash, skill.name);
  feed_text(hash, skill.description);
  feed_text(hash, skill.location);
  feed_optional_text(hash, skill.source_scope);
  feed_optional_bool(hash, skill.is_builtin);
  feed_optional_bool(hash, skill.disabled);
  feed_text(hash, document.body);
  feed_list(hash, m.allowed_runtime_modes);
  feed_optional_text(hash, m.allowed_tool_pack);
  feed_list(hash, m.allowed_tools);
  feed_list(hash, m.blocked_tools);
  feed_optional_text(hash, m.hook_mode);
  hash.write(std::string_view(m.auto_activate ? "\x01" : "\x00", 1));
  feed_optional_text(hash, m.activation_scope);
  feed_optional_text(hash, m.prompt_prefix);
  feed_optional_text(hash, m.prompt_suffix);
  feed_optional_text(hash, m.context_note);
  feed_optional_text(hash, m.activation_hint);
  feed_presence(hash, m.max_prompt_chars.has_value());
  if (m.max_prompt_chars) hash.write_u64_le(*m.max_prompt_chars);
  char digits[17];
  std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(hash.finish()));
  return digits;
}

SkillRuntimeEntry build_skill_runtime_entry(const SkillRecord& skill) {
  SkillDocument document = parse_skill_document(skill.body);
  std::string key = text_ascii_lower(trim_view(skill.name));
  if (key == "writing-style") document.metadata.activation_scope = "turn";
  else if (key == "writing-style-creator" && !document.metadata.activation_scope)
    document.metadata.activation_scope = "turn";
  SkillRuntimeEntry entry;
  entry.watch_fingerprint = skill_entry_fingerprint(skill, document);
  entry.metadata = std::move(document.metadata);
  entry.name = skill.name;
  entry.description = skill.description;
  entry.location = skill.location;
  entry.body = std::move(document.body);
  entry.source_scope = skill.source_scope;
  entry.is_builtin = skill.is_builtin.value_or(false);
  // A skill whose folder could not be read this time is used by nobody.
  entry.disabled = skill.disabled.value_or(false) || skill.left_out.has_value();
  return entry;
}

Json skill_listing_entries(const std::vector<SkillRecord>& records, const std::vector<SkillRuntimeEntry>& entries,
                           const std::string& catalog_fingerprint, const std::string& discovery_fingerprint,
                           bool include_body) {
  Json out = Json::array();
  const size_t count = std::min(records.size(), entries.size());
  for (size_t i = 0; i < count; ++i) {
    const SkillRuntimeEntry& entry = entries[i];
    if (entry.metadata.hidden) continue;
    Json item = Json::object();
    item["name"] = entry.name;
    item["description"] = entry.description;
    item["location"] = entry.location;
    item["sourceScope"] = entry.source_scope ? Json(*entry.source_scope) : Json(nullptr);
    item["isBuiltin"] = entry.is_builtin;
    item["disabled"] = entry.disabled;
    if (records[i].newly_found.value_or(false)) item["newlyFound"] = true;
    if (records[i].left_out) item["leftOut"] = *records[i].left_out;
    item["metadata"] = skill_metadata_json(entry.metadata);
    item["watchFingerprint"] = entry.watch_fingerprint;
    item["catalogFingerprint"] = catalog_fingerprint;
    item["discoveryFingerprint"] = discovery_fingerprint;
    if (include_body) item["body"] = records[i].body;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace zarvo
