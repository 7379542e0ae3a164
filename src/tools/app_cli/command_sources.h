// Where a command's channel payload takes its values: the options parsed
// after the verb and the call's payload, each key trying its sources in
// order. Shared by the namespaces that build fixed payloads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_optional.h"
#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"

namespace zarvo {

struct CommandSources {
  ParsedCliOptions parsed;
  Json options;  // the parsed options as an object
  const Json& payload;

  // Option text (a string, a number's or a boolean's text), payload text
  // (trimmed, not blank), and the first of an option's, then a payload's.
  std::optional<std::string> option_text(const std::vector<std::string_view>& names) const;
  std::optional<std::string> payload_text(const std::vector<std::string_view>& keys) const;
  std::optional<std::string> text(const std::vector<std::string_view>& names,
                                  const std::vector<std::string_view>& keys) const;
  // An option integer, else the payload's key as a signed 64-bit integer.
  std::optional<int64_t> integer(const std::vector<std::string_view>& names, const char* key) const;
  // The payload's key as it is, null included.
  std::optional<Json> value(const char* key) const;
  Json value_or(const char* key, Json fallback) const;
  Json positional() const;
};

CommandSources command_sources(ParsedCliOptions parsed, const Json& payload);

}  // namespace zarvo
