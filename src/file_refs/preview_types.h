// The preview type table: which kind of preview ("image", "text", …) and
// which MIME type a lowered extension stands for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The table's kind; "web" for a link and "unknown" for a local item when the
// extension is missing or not in the table.
std::string_view preview_kind(const std::optional<std::string>& extension, bool is_local);
// The table's MIME type; none when it has none.
std::optional<std::string_view> preview_mime_type(const std::optional<std::string>& extension);

}  // namespace zarvo
