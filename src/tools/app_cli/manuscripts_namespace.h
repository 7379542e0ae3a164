// The manuscripts namespace: the layout, list, read, write/save, create and
// delete through the manuscripts channels, each path confined to the
// manuscripts folder; write-current and create-project go to the authoring
// commands. Relative paths of a write or create land under the session's
// authoring base, and every save passes the guarded save.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/authoring_target.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

inline constexpr const char* kOutsideManuscriptsRoot = "Path is outside manuscripts root";

Result<Json> app_cli_manuscripts_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                        const Json& payload);

// The path placed under the session's authoring base, with its ".md" rules;
// never fails (a path outside the folder is refused by the verbs).
std::string resolve_manuscript_target_path(const InteractiveToolContext& ctx, std::string_view path);

// "Path is outside manuscripts root" for an absolute path or one that leads
// out of the manuscripts folder ("..", a link out).
Status confine_manuscript_path(const InteractiveToolContext& ctx, std::string_view path);

// The save rules of the session's skills, then the write proposal: a value
// to answer instead of saving (a proposal made, or nothing changed), or none
// when the caller goes on with "manuscripts:save".
Result<std::optional<Json>> guard_manuscript_save(const InteractiveToolContext& ctx, std::optional<AuthoringKind> kind,
                                                  const std::string& path, const Json& body);

}  // namespace zarvo
