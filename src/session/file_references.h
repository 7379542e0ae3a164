// The small readings of file references shared by the session resource
// listing and the attachment lookup: the last component of a path or URL and
// the local path a "file://" URL stands for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The final part between "/" or "\" separators, trailing separators ignored;
// none for an empty text and for a path ending in "." or "..".
std::optional<std::string> last_path_component(std::string_view path);

// A "file://" reference loses that prefix and every "/" after it, then gets
// one "/" back, so a local absolute path stays absolute ("file:///" alone
// gives the empty text). Any other reference is returned unchanged.
std::string normalize_file_url(std::string_view reference);

// A path that begins with "/".
bool is_absolute_reference(std::string_view path);

}  // namespace zarvo
