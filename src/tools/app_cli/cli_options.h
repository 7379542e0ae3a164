// The option grammar of the command tool's text commands: "--name value",
// "--name=value" and lone "--flag" words, with values read as booleans,
// integers, numbers or texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct ParsedCliOptions {
  std::vector<std::string> positional;
  std::map<std::string, Json> options;  // name as written after "--"
};

// Fails with "invalid empty option" for a lone "--" anywhere.
Result<ParsedCliOptions> parse_cli_options(const std::vector<std::string>& words);

// A text of an optional sign and decimal digits only, within the signed
// 64-bit range; none otherwise (no trimming).
std::optional<int64_t> parse_signed_i64(std::string_view text);

// The trimmed text as true/false (ASCII case ignored), a signed 64-bit
// integer, a finite decimal number, else the trimmed text.
Json parse_cli_option_value(std::string_view text);

}  // namespace zarvo
