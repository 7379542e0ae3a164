// Asset URL mapping.
#include "host_impl/asset_url.h"

#include <string>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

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
