// The desktop service that draws rich-post page files as 1080 × 1440 PNGs:
// one offscreen web view of its own ephemeral context (no user scripts, no
// message handlers, no page scripts), made on the main loop at first use,
// loading one page at a time through its own scheme.
#pragma once

#include <string>
#include <vector>

#include "commands/system/desktop_services.h"
#include "core/result.h"

namespace zarvo {

// Draws each page of the batch in order; any thread but the main loop's.
Result<std::vector<std::string>> render_richpost_pages_offscreen(const RichpostRenderBatch& batch);

}  // namespace zarvo
