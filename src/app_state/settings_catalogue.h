// Which settings keys the app knows, and what each may hold: every key some
// part of the app reads or writes, spelled as it is stored, with its type
// and, for a number, its range. A save that names any other key (a key in
// other letters, with blanks around it, or an object of settings nested in
// the payload) stores nothing, and neither does one whose value its key
// cannot hold.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

enum class SettingKind {
  kText,       // a JSON text
  kFlag,       // a JSON boolean
  kCount,      // a whole number, as a JSON integer or a decimal text, in [min, max]
  kStamp,      // a time: a JSON integer or a text
  kJson,       // JSON held as text, or the JSON value itself
  kTextList,   // a text, or a list of texts
  kImageSize,  // "auto" or width x height, each side in [min, max] pixels
  kFlagGroup,  // an object of member feature flags, each a JSON boolean
  kFolder,     // a text naming a folder by an absolute path (or "~/…"), or blank
};

struct SettingRow {
  std::string_view key;
  SettingKind kind = SettingKind::kText;
  int64_t min = 0;
  int64_t max = 0;
};

bool is_known_setting_key(std::string_view key);
// The key's row; none for a key the app does not know.
std::optional<SettingRow> find_setting_row(std::string_view key);
std::span<const SettingRow> setting_rows();

// The member feature flags, each under its own, its snake_case and its
// "_enabled" key, directly in the settings or inside a flag group.
std::span<const std::string_view> member_feature_flag_keys();

// Why the key cannot hold the value, in the window's words naming the key
// and what it holds ("「visual_index_concurrency」须为 1 到 4 之间的整数");
// none when it can. null clears a setting and always passes; an unknown key
// passes here (it is refused as unknown).
std::optional<std::string> setting_value_refusal(std::string_view key, const Json& value);

}  // namespace zarvo
