// A manuscript write that lands on the long-form package the editor tied
// the session to never overwrites it: it becomes a write proposal that the
// user accepts or rejects in the manuscript editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// The text proposed for a file whose current content is `current` (already
// trimmed): the new content's body behind the current file's front matter.
std::string proposed_manuscript_text(std::string_view current, std::string_view content);

// None when the write is not one for the session's associated long-form
// file (the caller writes as usual); else the result for the model (the
// proposal made, or the content unchanged), or an error text: the read's
// failure, the store's, and "状态锁已损坏" when the session cannot be read,
// so a broken lock never lets the ordinary write overwrite that file.
Result<std::optional<Json>> propose_manuscript_write(const InteractiveToolContext& ctx, std::string_view path,
                                                     std::string_view content, const std::optional<Json>& metadata);

}  // namespace zarvo
