// A stored skill in the form the runtime reads: its parsed metadata, the body
// after the front matter and a fingerprint of everything that describes it;
// and the items of the skills list built from such entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/skill_records.h"
#include "skills/skill_document.h"

namespace zarvo {

struct SkillRuntimeEntry {
  SkillMetadataRecord metadata;
  std::string name;
  std::string description;
  std::string location;
  std::string body;
  std::string watch_fingerprint;
  std::optional<std::string> source_scope;
  bool is_builtin = false;
  bool disabled = false;
};

// Never fails. "writing-style" is always turn-scoped, "writing-style-creator"
// when its front matter names no scope.
SkillRuntimeEntry build_skill_runtime_entry(const SkillRecord& skill);

// SipHash-1-3 (zero key) of the record and its parsed form, lower-case hex
// without leading zeros. `hidden` plays no part.
std::string skill_entry_fingerprint(const SkillRecord& skill, const SkillDocument& document);

// One list item per record and entry (paired by position) whose metadata is
// not hidden, in stored order; "body" (the whole stored text) only when asked.
Json skill_listing_entries(const std::vector<SkillRecord>& records, const std::vector<SkillRuntimeEntry>& entries,
                           const std::string& catalog_fingerprint, const std::string& discovery_fingerprint,
                           bool include_body);

}  // namespace zarvo
