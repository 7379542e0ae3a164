// The skills that the store keeps, and where a session's request for a skill
// came from.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "records/record.h"

namespace zarvo {

// One known skill. `name`, `description`, `location` and `body` are required;
// the flags stay three-valued so that an unset flag survives a read and write.
struct SkillRecord {
  std::string name;
  std::string description;
  std::string location;
  std::string body;
  std::optional<std::string> source_scope;
  std::optional<bool> is_builtin;
  std::optional<bool> disabled;
  // Found in a folder the agent can write (the workspace's "skills") without
  // the user or the app having put it there: off until the user switches it.
  std::optional<bool> newly_found;
  // The fingerprint of the skill's files when the catalog last read them
  // (`skill_files_fingerprint`), and the one they had when the user switched
  // the skill on: a skill whose files differ from what the user switched on
  // goes off and is marked new again.
  std::optional<std::string> files_fingerprint;
  std::optional<std::string> enabled_fingerprint;
  // Why the skill's folder was not read at the latest scan (its "SKILL.md"
  // no regular file or too large, a link not followed): the record stays as
  // it was and no session uses it until its files can be read.
  std::optional<std::string> left_out;

  bool operator==(const SkillRecord&) const = default;

  static constexpr std::string_view record_name = "SkillRecord";
  template <class Self = SkillRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("name", &R::name),
        field("description", &R::description),
        field("location", &R::location),
        field("body", &R::body),
        field("sourceScope", &R::source_scope),
        field("isBuiltin", &R::is_builtin),
        field("disabled", &R::disabled),
        field("newlyFound", &R::newly_found, kDefault | kOmitUnset),
        field("filesFingerprint", &R::files_fingerprint, kDefault | kOmitUnset),
        field("enabledFingerprint", &R::enabled_fingerprint, kDefault | kOmitUnset),
        field("leftOut", &R::left_out, kDefault | kOmitUnset),
    };
  }
};

// Where a session's request for a skill came from.
enum class SkillActivationSource {
  kExplicit,
  kRoutePolicy,
  kTaskHints,
  kConditional,
  kSessionRestore,
  kContextDefault,
};
constexpr std::array<std::string_view, 6> variant_names(SkillActivationSource) {
  return {"explicit", "routePolicy", "taskHints", "conditional", "sessionRestore", "contextDefault"};
}

// The variant number of an exact name, or the unknown-variant failure listing
// every name.
Result<size_t> skill_activation_source_variant_index(std::string_view name);

// Compiled once, in the .cpp beside this header.
extern template struct Codec<SkillRecord>;

}  // namespace zarvo
