// The plugin vocabulary and the rules that manifests, installation, the
// marketplace and the data reads share: capabilities, data sources,
// identifiers, versions, network hosts, plugin-relative paths, measured texts
// and default prompts. Each check answers nothing or the text of its failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// One of the 27 capability names, compared whole and case-sensitively.
bool is_known_plugin_capability(std::string_view name);
// One of the twelve data source names ("media.recent", ...), byte for byte.
bool is_plugin_data_source(std::string_view name);
// The capability a data source's family requires ("subjects" accepts either
// of two); empty for a name outside the vocabulary.
std::vector<std::string_view> plugin_data_source_capabilities(std::string_view source);

// The number of characters (Unicode scalar values) of `text` once every run of
// white space became one space and the ends were dropped; 0 when blank.
size_t collapsed_char_count(std::string_view text);

Status validate_plugin_identifier(std::string_view value, std::string_view label);
Status validate_plugin_version(std::string_view version);
Status validate_plugin_network_host(std::string_view host);
// Nothing for an unset or blank text, else the root joined with the text's
// components, or the failure text (which begins with the label).
Result<std::optional<std::filesystem::path>> resolve_plugin_relative_path(const std::filesystem::path& root,
                                                                          std::string_view label,
                                                                          const std::optional<std::string>& text);
// A string or an array of at most three strings, none blank, none longer than
// 128 characters after collapsing white space. Null is unset and valid.
Status validate_default_prompt(const Json& value);
// The label's text must hold something and at most `max_chars` characters
// after collapsing white space.
Status validate_home_text(std::string_view label, std::string_view text, size_t max_chars);

}  // namespace zarvo
