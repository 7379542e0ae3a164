// Asset URL mapping.
#include "file_refs/asset_url.h"

#include <string>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// Percent-decoded text; text whose decoded bytes are not UTF-8 stays undecoded.
std::string decode_path_text(std::string_view text) {
  std::string decoded = percent_decode(text);
  return is_valid_utf8(decoded) ? decoded : std::string(text);
}

// The path part of a URL after its scheme and host: query and fragment dropped.
std::string url_path(std::string_view rest) {
  size_t end = rest.find_first_of("?#");
  return decode_path_text(rest.substr(0, end));
}

}  // namespace

std::optional<std::filesystem::path> asset_url_to_local_path(std::string_view text) {
  std::string_view t = trim_view(text);
  if (t.empty()) return std::nullopt;
  // Prefixes are matched without regard to letter case; the rest keeps its case.
  const std::string lower = text_ascii_lower(t);
  for (std::string_view prefix : {"zarvo-asset://asset/"}) {
    if (starts_with(lower, prefix)) {
      std::string path = url_path(t.substr(prefix.size()));
      if (!path.empty() && path[0] != '/') path = "/" + path;
      return std::filesystem::path(path);
    }
  }
  for (std::string_view prefix : {"local-file://", "file://"}) {
    if (starts_with(lower, prefix)) {
      std::string_view rest = t.substr(prefix.size());
      size_t slash = rest.find('/');
      std::string_view host = rest.substr(0, slash == std::string_view::npos ? rest.size() : slash);
      std::string_view path_part = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
      std::string path = url_path(path_part);
      // "file:///x" has an empty host and "file://localhost/x" names this host;
      // any other host is a network share, kept as "//host/…" so that it is
      // never mistaken for a file of this machine.
      std::string host_text(trim_view(host));
      if (!host_text.empty() && text_ascii_lower(host_text) != "localhost") {
        return std::filesystem::path("//" + host_text + (path.empty() || path[0] != '/' ? "/" : "") + path);
      }
      if (path.empty()) return std::nullopt;
      return std::filesystem::path(path);
    }
  }
  return std::filesystem::path(std::string(t));
}

}  // namespace zarvo
