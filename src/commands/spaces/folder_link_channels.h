// The bodies of the "workspace:" channels of a person's own links at app
// folders: what such a link is and where it leads, trusting it, taking the
// trust back, and the list of trusted links (window only, each).
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// {"name"} of an app folder of the active space: {"isLink", "path",
// "target", "trusted", "trustable", "reason"} (the reason why it cannot be
// trusted, or why a trusted one is refused now).
Result<Json> workspace_describe_folder_link(AppState& state, const Json& payload);
// {"name"}: the link at that app folder of the active space recorded as
// the person's, the record answered once it is on the disk.
Result<Json> workspace_trust_link(AppState& state, const Json& payload);
// {"root", "name"}: the trust taken back (nothing trusted there is success).
Result<Json> workspace_untrust_link(AppState& state, const Json& payload);
// Every trusted link: {"links": [{"root", "name", "path", "target",
// "trustedAt", "holds", "reason"}]}, whether each is followed now told for
// the active space's.
Result<Json> workspace_list_trusted_links(AppState& state, const Json& payload);

}  // namespace zarvo
