// The host and path of a "file:" URL, read the way browsers read one (the
// WHATWG URL rules for the file scheme), so a stored file URL names the same
// file here as where it was written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

struct FileUrlParts {
  // Lower case; empty for no host and for "localhost".
  std::string host;
  // The serialized path: always starting with "/", dot segments resolved,
  // characters outside the URL path set percent-encoded.
  std::string path;
};

// None when the text does not start with "file:" (any letter case) or its
// host is no valid host. Query and fragment are dropped.
std::optional<FileUrlParts> parse_file_url(std::string_view text);

}  // namespace zarvo
