// Asset URL mapping.
#include "host_impl/asset_url.h"

#include <string>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// The path part of a URL after its scheme and host: query and fragment dropped.
std::string url_path(std::string_view rest) {
  size_t end = rest.find_first_of("?#");
  return percent_decode(rest.substr(0, end));
}

}  // namespace

std::optional<std::filesystem::path> asset_url_to_local_path(std::string_view text) {
  std::string_view t = trim_view(text);
  if (t.empty()) return std::nullopt;
  for (std::string_view prefix : {"zarvo-asset://asset/"}) {
    if (starts_with(t, prefix)) {
      std::string path = url_path(t.substr(prefix.size()));
      if (!path.empty() && path[0] != '/') path = "/" + path;
      return std::filesystem::path(path);
    }
  }
  for (std::string_view prefix : {"local-file://", "file://"}) {
    if (starts_with(t, prefix)) {
      std::string_view rest = t.substr(prefix.size());
      // "file:///x" has an empty host; "file://localhost/x" names this host.
      if (starts_with(rest, "localhost/")) rest.remove_prefix(9);
      std::string path = url_path(rest);
      if (path.empty()) return std::nullopt;
      return std::filesystem::path(path);
    }
  }
  return std::filesystem::path(std::string(t));
}

}  // namespace zarvo
